// Writes the program's .ico files from the pixel table tools/icons/icons.txt,
// byte for byte the same on every machine, or checks that files on disk are
// what it would write.
//
//   make_icons TABLE FOLDER           writes every icon of TABLE into FOLDER
//   make_icons --check TABLE FOLDER   exits 1 naming every icon in FOLDER that differs
//
// Every image is stored as an icon resource expects it: a BITMAPINFOHEADER
// whose height counts both masks, 16 palette entries, the colour (XOR) rows at
// 4 bits per pixel and then the transparency (AND) rows at 1 bit per pixel,
// both bottom row first and each row padded to 4 bytes.  Exit codes: 0 done,
// 1 an icon differs or cannot be written, 2 bad arguments or a bad table.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int paletteSize = 16;

struct Image {
    std::string name;
    int width = 0;
    int height = 0;
    uint32_t palette[paletteSize] = {}; // 0xRRGGBB
    int transparent = 0;                // index stored under transparent pixels
    std::vector<std::string> rows;      // top row first; '.' is transparent
};

struct Icon {
    std::string file;
    std::vector<size_t> images; // indices into the table's images
};

struct Table {
    std::vector<Image> images;
    std::vector<Icon> icons;
};

bool readFile(const std::string& path, std::vector<unsigned char>& bytes) {
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    bytes.clear();
    unsigned char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + got);
    const bool ok = ferror(file) == 0;
    fclose(file);
    return ok;
}

bool writeFile(const std::string& path, const std::vector<unsigned char>& bytes) {
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return fclose(file) == 0 && written;
}

std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> result;
    size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t'))
            ++at;
        size_t end = at;
        while (end < line.size() && line[end] != ' ' && line[end] != '\t')
            ++end;
        if (end > at)
            result.push_back(line.substr(at, end - at));
        at = end;
    }
    return result;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

bool parseNumber(const std::string& text, int low, int high, int& value) {
    if (text.empty() || text.size() > 4)
        return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    return value >= low && value <= high;
}

bool parseColour(const std::string& text, uint32_t& colour) {
    if (text.size() != 6)
        return false;
    colour = 0;
    for (char c : text) {
        const int digit = hexDigit(c);
        if (digit < 0)
            return false;
        colour = colour << 4 | static_cast<uint32_t>(digit);
    }
    return true;
}

// Reads the table; on a fault prints it with its line number and returns false.
bool parseTable(const std::string& path, Table& table) {
    std::vector<unsigned char> bytes;
    if (!readFile(path, bytes)) {
        fprintf(stderr, "%s: cannot read\n", path.c_str());
        return false;
    }
    std::vector<std::string> lines(1);
    for (unsigned char c : bytes) {
        if (c == '\n')
            lines.emplace_back();
        else if (c != '\r')
            lines.back() += static_cast<char>(c);
    }

    Image* image = nullptr; // the image whose rows are being read
    bool paletteSeen = false, transparentSeen = false;
    for (size_t number = 1; number <= lines.size(); ++number) {
        const std::string& line = lines[number - 1];
        auto fault = [&](const char* what) {
            fprintf(stderr, "%s:%zu: %s\n", path.c_str(), number, what);
            return false;
        };
        if (image != nullptr && paletteSeen && transparentSeen &&
            image->rows.size() < static_cast<size_t>(image->height)) {
            if (line.size() != static_cast<size_t>(image->width))
                return fault("a row must have one character for every pixel of the image");
            for (char c : line) {
                if (c != '.' && hexDigit(c) < 0)
                    return fault("a pixel is a palette index 0-9 or a-f, or \".\"");
                if (hexDigit(c) == image->transparent)
                    return fault("the transparent index is written \".\"");
            }
            image->rows.push_back(line);
            continue;
        }
        const std::vector<std::string> word = words(line);
        if (word.empty() || word[0][0] == '#')
            continue;
        if (word[0] == "image") {
            if (image != nullptr && image->rows.size() < static_cast<size_t>(image->height))
                return fault("the previous image is incomplete");
            Image next;
            if (word.size() != 4 || !parseNumber(word[2], 1, 256, next.width) ||
                !parseNumber(word[3], 1, 256, next.height))
                return fault("expected: image NAME WIDTH HEIGHT (1 to 256 pixels)");
            next.name = word[1];
            for (const Image& other : table.images) {
                if (other.name == next.name)
                    return fault("an image of that name exists already");
            }
            table.images.push_back(next);
            image = &table.images.back();
            paletteSeen = transparentSeen = false;
        } else if (word[0] == "palette" && image != nullptr && !paletteSeen) {
            if (word.size() != 1 + paletteSize)
                return fault("expected: palette and 16 colours RRGGBB");
            for (int i = 0; i < paletteSize; ++i) {
                if (!parseColour(word[1 + i], image->palette[i]))
                    return fault("a colour is six hex digits RRGGBB, in lower case");
            }
            paletteSeen = true;
        } else if (word[0] == "transparent" && image != nullptr && !transparentSeen) {
            if (word.size() != 2 || word[1].size() != 1 || hexDigit(word[1][0]) < 0)
                return fault("expected: transparent and one index 0-9 or a-f");
            image->transparent = hexDigit(word[1][0]);
            transparentSeen = true;
        } else if (word[0] == "icon") {
            if (image != nullptr && image->rows.size() < static_cast<size_t>(image->height))
                return fault("the previous image is incomplete");
            image = nullptr;
            if (word.size() < 3)
                return fault("expected: icon FILE IMAGE...");
            Icon icon;
            icon.file = word[1];
            for (size_t i = 2; i < word.size(); ++i) {
                size_t found = table.images.size();
                for (size_t j = 0; j < table.images.size(); ++j) {
                    if (table.images[j].name == word[i])
                        found = j;
                }
                if (found == table.images.size())
                    return fault("no image of that name");
                icon.images.push_back(found);
            }
            table.icons.push_back(icon);
        } else {
            return fault("expected image, palette, transparent, a row or icon");
        }
    }
    if (image != nullptr && image->rows.size() < static_cast<size_t>(image->height)) {
        fprintf(stderr, "%s: the last image is incomplete\n", path.c_str());
        return false;
    }
    if (table.icons.empty()) {
        fprintf(stderr, "%s: no icon named\n", path.c_str());
        return false;
    }
    return true;
}

void putWord(std::vector<unsigned char>& out, uint32_t value) {
    out.push_back(static_cast<unsigned char>(value));
    out.push_back(static_cast<unsigned char>(value >> 8));
}

void putLong(std::vector<unsigned char>& out, uint32_t value) {
    putWord(out, value & 0xFFFF);
    putWord(out, value >> 16);
}

size_t rowBytes(int width, int bitsPerPixel) {
    return static_cast<size_t>((width * bitsPerPixel + 31) / 32 * 4);
}

// The image as an icon resource stores it.
std::vector<unsigned char> imageBytes(const Image& image) {
    const size_t colourRow = rowBytes(image.width, 4);
    const size_t maskRow = rowBytes(image.width, 1);
    std::vector<unsigned char> out;
    putLong(out, 40); // BITMAPINFOHEADER
    putLong(out, static_cast<uint32_t>(image.width));
    putLong(out, static_cast<uint32_t>(2 * image.height)); // colour rows and mask rows
    putWord(out, 1);                                       // planes
    putWord(out, 4);                                       // bits per pixel
    putLong(out, 0);                                       // BI_RGB
    putLong(out, static_cast<uint32_t>(colourRow * image.height));
    putLong(out, 0); // pixels per metre, x and y
    putLong(out, 0);
    putLong(out, paletteSize); // colours used
    putLong(out, paletteSize); // colours important
    for (uint32_t colour : image.palette) {
        out.push_back(static_cast<unsigned char>(colour));       // blue
        out.push_back(static_cast<unsigned char>(colour >> 8));  // green
        out.push_back(static_cast<unsigned char>(colour >> 16)); // red
        out.push_back(0);
    }
    for (int y = image.height - 1; y >= 0; --y) {
        std::vector<unsigned char> row(colourRow, 0);
        for (int x = 0; x < image.width; ++x) {
            const char pixel = image.rows[y][x];
            const int index = pixel == '.' ? image.transparent : hexDigit(pixel);
            row[x / 2] |= static_cast<unsigned char>(x % 2 == 0 ? index << 4 : index);
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    for (int y = image.height - 1; y >= 0; --y) {
        std::vector<unsigned char> row(maskRow, 0);
        for (int x = 0; x < image.width; ++x) {
            if (image.rows[y][x] == '.')
                row[x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

// The .ico file: ICONDIR, one ICONDIRENTRY per image, then the images.
std::vector<unsigned char> iconBytes(const Table& table, const Icon& icon) {
    std::vector<std::vector<unsigned char>> images;
    for (size_t index : icon.images)
        images.push_back(imageBytes(table.images[index]));
    std::vector<unsigned char> out;
    putWord(out, 0); // reserved
    putWord(out, 1); // type: icon
    putWord(out, static_cast<uint32_t>(images.size()));
    uint32_t offset = static_cast<uint32_t>(6 + 16 * images.size());
    for (size_t i = 0; i < images.size(); ++i) {
        const Image& image = table.images[icon.images[i]];
        out.push_back(static_cast<unsigned char>(image.width)); // 256 is stored as 0
        out.push_back(static_cast<unsigned char>(image.height));
        out.push_back(paletteSize); // colour count
        out.push_back(0);           // reserved
        putWord(out, 1);            // planes
        putWord(out, 4);            // bits per pixel
        putLong(out, static_cast<uint32_t>(images[i].size()));
        putLong(out, offset);
        offset += static_cast<uint32_t>(images[i].size());
    }
    for (const std::vector<unsigned char>& image : images)
        out.insert(out.end(), image.begin(), image.end());
    return out;
}

} // namespace

int main(int argc, char** argv) {
    const bool check = argc == 4 && strcmp(argv[1], "--check") == 0;
    if (argc != 3 && !check) {
        fprintf(stderr, "usage: make_icons [--check] TABLE FOLDER\n");
        return 2;
    }
    const std::string tablePath = argv[check ? 2 : 1];
    std::string folder = argv[check ? 3 : 2];
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\')
        folder += '/';

    Table table;
    if (!parseTable(tablePath, table))
        return 2;

    int status = 0;
    for (const Icon& icon : table.icons) {
        const std::vector<unsigned char> wanted = iconBytes(table, icon);
        const std::string path = folder + icon.file;
        if (!check) {
            if (!writeFile(path, wanted)) {
                fprintf(stderr, "%s: cannot write\n", path.c_str());
                status = 1;
            } else {
                printf("%s: %zu images, %zu bytes\n", path.c_str(), icon.images.size(),
                       wanted.size());
            }
            continue;
        }
        std::vector<unsigned char> present;
        if (!readFile(path, present)) {
            fprintf(stderr, "%s: cannot read\n", path.c_str());
            status = 1;
            continue;
        }
        size_t at = 0;
        while (at < wanted.size() && at < present.size() && wanted[at] == present[at])
            ++at;
        if (at == wanted.size() && at == present.size()) {
            printf("%s: as the table draws it\n", path.c_str());
            continue;
        }
        fprintf(stderr,
                "%s: differs from the table (%zu bytes, the table gives %zu; first difference at "
                "byte %zu)\n",
                path.c_str(), present.size(), wanted.size(), at);
        status = 1;
    }
    return status;
}
