// The Group Policy template (packaging/policy): the ADMX sets exactly the two
// machine-wide values the family's programs read, as text (REG_SZ), under the
// policy key the programs read before their own (so that Not Configured
// removes the value, and no installer touches it); every string and
// presentation the ADMX names is in the English ADML, and each
// presentation's controls are the policy's elements.  The files are parsed as
// XML; the values are stated here.
#include "testkit_drive.h"
#include "testkit_rows.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

const char policyKey[] = "SOFTWARE\\Policies\\KAVLO\\Language";
// The programs read 255 bytes in the process's code page, where a character
// of the text box takes at most 3 bytes (UTF-8; 2 in a double-byte code page):
// 85 characters always fit.
const char maxTextLength[] = "85";

// Each value, and whether the policy can be enabled with it empty: an empty
// default language would be no default at all, while an empty caption is
// what the dialog shows without one.
struct PolicyValue {
    const char* name;
    bool required;
};
const PolicyValue policyValues[] = {
    {"deflanguage", true},
    {"QueltoTitle", false},
};

struct XmlElement {
    std::string name;
    std::map<std::string, std::string> attributes;
    std::string text;
    std::vector<XmlElement> children;
};

// A reader for the XML these files use: a declaration, comments, elements
// with quoted attributes, text and the five predefined entities.  Anything
// else, or a document that is not well formed, is a problem.
class XmlReader {
  public:
    explicit XmlReader(const std::string& text) : text_(text) {}

    bool read(XmlElement* root) {
        if (text_.compare(0, 3, "\xEF\xBB\xBF") == 0)
            at_ = 3;
        skipMisc();
        if (!element(root))
            return false;
        skipMisc();
        return at_ == text_.size() || fail("text after the root element");
    }
    const std::string& problem() const { return problem_; }

  private:
    bool fail(const std::string& what) {
        if (problem_.empty())
            problem_ = what + " at byte " + std::to_string(at_);
        return false;
    }
    bool starts(const char* prefix) const {
        return text_.compare(at_, strlen(prefix), prefix) == 0;
    }
    void skipSpace() {
        while (at_ < text_.size() && strchr(" \t\r\n", text_[at_]) != nullptr)
            ++at_;
    }
    bool skipPast(const char* end) {
        const size_t found = text_.find(end, at_);
        if (found == std::string::npos)
            return fail(std::string("no ") + end);
        at_ = found + strlen(end);
        return true;
    }
    // Whitespace, comments and processing instructions between elements.
    void skipMisc() {
        for (;;) {
            skipSpace();
            if (starts("<!--")) {
                if (!skipPast("-->"))
                    return;
            } else if (starts("<?")) {
                if (!skipPast("?>"))
                    return;
            } else
                return;
        }
    }
    std::string name() {
        const size_t begin = at_;
        while (at_ < text_.size() && (isalnum(static_cast<unsigned char>(text_[at_])) ||
                                      strchr(":_-.", text_[at_]) != nullptr))
            ++at_;
        return text_.substr(begin, at_ - begin);
    }
    bool decode(const std::string& raw, std::string* out) {
        static const std::pair<const char*, char> entities[] = {
            {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
        out->clear();
        for (size_t i = 0; i < raw.size();) {
            if (raw[i] != '&') {
                *out += raw[i++];
                continue;
            }
            bool known = false;
            for (const auto& entity : entities)
                if (raw.compare(i, strlen(entity.first), entity.first) == 0) {
                    *out += entity.second;
                    i += strlen(entity.first);
                    known = true;
                    break;
                }
            if (!known)
                return fail("an unknown entity");
        }
        return true;
    }
    bool element(XmlElement* out) {
        if (!starts("<"))
            return fail("no element");
        ++at_;
        out->name = name();
        if (out->name.empty())
            return fail("an element without a name");
        for (;;) {
            skipSpace();
            if (starts("/>")) {
                at_ += 2;
                return true;
            }
            if (starts(">")) {
                ++at_;
                break;
            }
            const std::string attribute = name();
            skipSpace();
            if (attribute.empty() || !starts("="))
                return fail("a malformed attribute in <" + out->name + ">");
            ++at_;
            skipSpace();
            const char quote = at_ < text_.size() ? text_[at_] : '\0';
            if (quote != '"' && quote != '\'')
                return fail("an unquoted attribute " + attribute);
            const size_t end = text_.find(quote, at_ + 1);
            if (end == std::string::npos)
                return fail("an unterminated attribute " + attribute);
            std::string value;
            if (!decode(text_.substr(at_ + 1, end - at_ - 1), &value))
                return false;
            if (!out->attributes.emplace(attribute, value).second)
                return fail("attribute " + attribute + " twice");
            at_ = end + 1;
        }
        for (;;) {
            if (at_ >= text_.size())
                return fail("<" + out->name + "> is not closed");
            if (starts("</")) {
                at_ += 2;
                if (name() != out->name)
                    return fail("</...> does not close <" + out->name + ">");
                skipSpace();
                if (!starts(">"))
                    return fail("a malformed end tag");
                ++at_;
                return true;
            }
            if (starts("<!--")) {
                if (!skipPast("-->"))
                    return false;
            } else if (starts("<")) {
                out->children.emplace_back();
                if (!element(&out->children.back()))
                    return false;
            } else {
                const size_t end = text_.find('<', at_);
                std::string text;
                if (!decode(text_.substr(at_, end - at_), &text))
                    return false;
                out->text += text;
                at_ = end == std::string::npos ? text_.size() : end;
            }
        }
    }

    const std::string& text_;
    size_t at_ = 0;
    std::string problem_;
};

::testing::AssertionResult readXml(const std::string& path, XmlElement* root) {
    std::string text;
    if (!testkit::readFile(path, &text))
        return ::testing::AssertionFailure() << path << " cannot be read";
    XmlReader reader(text);
    if (!reader.read(root))
        return ::testing::AssertionFailure() << path << ": " << reader.problem();
    return ::testing::AssertionSuccess();
}

std::vector<const XmlElement*> childrenNamed(const XmlElement& parent, const std::string& name) {
    std::vector<const XmlElement*> found;
    for (const XmlElement& child : parent.children)
        if (child.name == name)
            found.push_back(&child);
    return found;
}

const XmlElement* child(const XmlElement& parent, const std::string& name) {
    const std::vector<const XmlElement*> found = childrenNamed(parent, name);
    return found.size() == 1 ? found[0] : nullptr;
}

std::string attribute(const XmlElement& element, const char* name) {
    const auto found = element.attributes.find(name);
    return found == element.attributes.end() ? std::string() : found->second;
}

// Every "$(kind.id)" in the attributes of `element` and below, by kind.
void references(const XmlElement& element, std::map<std::string, std::set<std::string>>* found) {
    for (const auto& pair : element.attributes) {
        const std::string& value = pair.second;
        if (value.compare(0, 2, "$(") == 0 && value.back() == ')') {
            const size_t dot = value.find('.');
            if (dot != std::string::npos)
                (*found)[value.substr(2, dot - 2)].insert(
                    value.substr(dot + 1, value.size() - dot - 2));
        }
    }
    for (const XmlElement& next : element.children)
        references(next, found);
}

class PolicyTemplate : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string folder = testkit::testExeFolder() + "policy\\";
        ASSERT_TRUE(readXml(folder + "langselect.admx", &admx_));
        ASSERT_TRUE(readXml(folder + "en-US\\langselect.adml", &adml_));
        ASSERT_EQ(admx_.name, "policyDefinitions");
        ASSERT_EQ(adml_.name, "policyDefinitionResources");
    }
    XmlElement admx_;
    XmlElement adml_;
};

// Two machine policies, one value each, REG_SZ text under the policy key; the
// default language cannot be enabled empty.
TEST_F(PolicyTemplate, SetsTheTwoMachineValuesAsText) {
    const XmlElement* policies = child(admx_, "policies");
    ASSERT_NE(policies, nullptr);
    std::set<std::string> values;
    for (const XmlElement* policy : childrenNamed(*policies, "policy")) {
        SCOPED_TRACE(attribute(*policy, "name"));
        EXPECT_EQ(attribute(*policy, "class"), "Machine");
        EXPECT_EQ(attribute(*policy, "key"), policyKey);
        // No valueName of its own: enabling the policy writes only its text.
        EXPECT_EQ(attribute(*policy, "valueName"), "");
        const XmlElement* elements = child(*policy, "elements");
        ASSERT_NE(elements, nullptr);
        ASSERT_EQ(elements->children.size(), 1u);
        const XmlElement& text = elements->children[0];
        EXPECT_EQ(text.name, "text") << "not a text value";
        EXPECT_EQ(attribute(text, "key"), "") << "another key";
        const std::string expandable = attribute(text, "expandable");
        EXPECT_TRUE(expandable.empty() || expandable == "false") << "REG_EXPAND_SZ, not REG_SZ";
        EXPECT_EQ(attribute(text, "maxLength"), maxTextLength);
        const std::string name = attribute(text, "valueName");
        EXPECT_TRUE(values.insert(name).second) << name << " twice";
        for (const PolicyValue& value : policyValues)
            if (name == value.name) {
                EXPECT_EQ(attribute(text, "required") == "true", value.required)
                    << name << (value.required ? " can be set empty" : " must be given");
            }
    }
    std::set<std::string> expected;
    for (const PolicyValue& value : policyValues)
        expected.insert(value.name);
    EXPECT_EQ(values, expected);
}

// Every string and presentation the ADMX names is in the ADML, and every
// presentation's controls are its policy's elements, each element shown.
TEST_F(PolicyTemplate, EveryNameInTheAdmxIsInTheAdml) {
    const XmlElement* resources = child(adml_, "resources");
    ASSERT_NE(resources, nullptr);
    const XmlElement* strings = child(*resources, "stringTable");
    const XmlElement* presentations = child(*resources, "presentationTable");
    ASSERT_NE(strings, nullptr);
    ASSERT_NE(presentations, nullptr);
    std::map<std::string, std::string> stringTexts;
    for (const XmlElement* text : childrenNamed(*strings, "string"))
        EXPECT_TRUE(stringTexts.emplace(attribute(*text, "id"), text->text).second)
            << "string " << attribute(*text, "id") << " twice";
    std::map<std::string, const XmlElement*> presentationsById;
    for (const XmlElement* presentation : childrenNamed(*presentations, "presentation"))
        presentationsById[attribute(*presentation, "id")] = presentation;

    std::map<std::string, std::set<std::string>> named;
    references(admx_, &named);
    ASSERT_FALSE(named["string"].empty());
    for (const std::string& id : named["string"]) {
        const auto found = stringTexts.find(id);
        ASSERT_NE(found, stringTexts.end()) << "no string " << id << " in the ADML";
        EXPECT_FALSE(found->second.empty()) << "string " << id << " is empty";
    }
    for (const auto& kind : named)
        EXPECT_TRUE(kind.first == "string" || kind.first == "presentation")
            << "$(" << kind.first << ".…) names nothing an ADML holds";

    const XmlElement* policies = child(admx_, "policies");
    ASSERT_NE(policies, nullptr);
    for (const XmlElement* policy : childrenNamed(*policies, "policy")) {
        SCOPED_TRACE(attribute(*policy, "name"));
        const std::string reference = attribute(*policy, "presentation");
        const std::string prefix = "$(presentation.";
        ASSERT_EQ(reference.compare(0, prefix.size(), prefix), 0) << reference;
        const std::string id =
            reference.substr(prefix.size(), reference.size() - prefix.size() - 1);
        const auto presentation = presentationsById.find(id);
        ASSERT_NE(presentation, presentationsById.end()) << "no presentation " << id;
        std::set<std::string> shown;
        for (const XmlElement& control : presentation->second->children)
            shown.insert(attribute(control, "refId"));
        std::set<std::string> elementIds;
        const XmlElement* elements = child(*policy, "elements");
        ASSERT_NE(elements, nullptr);
        for (const XmlElement& element : elements->children)
            elementIds.insert(attribute(element, "id"));
        EXPECT_EQ(shown, elementIds);
    }

    // The category and the supported-on text the policies refer to are
    // defined in the ADMX.
    std::set<std::string> defined;
    if (const XmlElement* categories = child(admx_, "categories"))
        for (const XmlElement* category : childrenNamed(*categories, "category"))
            defined.insert(attribute(*category, "name"));
    if (const XmlElement* supported = child(admx_, "supportedOn"))
        if (const XmlElement* definitions = child(*supported, "definitions"))
            for (const XmlElement* definition : childrenNamed(*definitions, "definition"))
                defined.insert(attribute(*definition, "name"));
    for (const XmlElement* policy : childrenNamed(*policies, "policy"))
        for (const char* refer : {"parentCategory", "supportedOn"}) {
            const XmlElement* reference = child(*policy, refer);
            ASSERT_NE(reference, nullptr) << refer;
            EXPECT_EQ(defined.count(attribute(*reference, "ref")), 1u)
                << refer << " " << attribute(*reference, "ref") << " is not defined";
        }
}

// The reader refuses what is not well formed, so a damaged file fails above.
TEST(PolicyTemplateReader, RefusesMalformedXml) {
    struct Case {
        testkit::RowName name;
        const char* text;
    };
    const Case cases[] = {
        {"unclosed", "<a><b></b>"},
        {"crossed", "<a><b></a></b>"},
        {"unquoted_attribute", "<a key=value />"},
        {"unknown_entity", "<a>&nbsp;</a>"},
        {"second_root", "<a /><b />"},
    };
    for (const Case& row : cases) {
        const testkit::RowScope scope(row.name.text, row.name.place);
        const std::string text = row.text;
        XmlReader reader(text);
        XmlElement root;
        EXPECT_FALSE(reader.read(&root));
        EXPECT_FALSE(reader.problem().empty());
    }
    const std::string good = "<?xml version=\"1.0\"?><!-- c --><a k='&amp;'>x<b/>y</a>";
    XmlReader reader(good);
    XmlElement root;
    ASSERT_TRUE(reader.read(&root)) << reader.problem();
    EXPECT_EQ(attribute(root, "k"), "&");
    EXPECT_EQ(root.text, "xy");
    EXPECT_EQ(root.children.size(), 1u);
}

} // namespace
