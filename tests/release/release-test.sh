#!/bin/sh
# The release as scripts/release.sh makes it, from two checkouts of one
# commit in folders of different names and lengths, built one after the other.
#
#   release-test.sh pair SOURCE WORK    copies SOURCE's files into a fresh
#                                       repository, clones it, releases both
#   release-test.sh compare WORK AR     the two releases are the same bytes,
#                                       dated by the commit, free of their paths
#   release-test.sh dirty WORK          uncommitted changes are refused
#   release-test.sh untracked WORK      a file git does not track is refused,
#                                       also one the checkout's exclude file
#                                       ignores, in a folder that is shipped
#   release-test.sh arguments WORK      installer options that would build
#                                       nothing, or an MSI without an upgrade
#                                       code of its own, are refused before
#                                       anything is built or written
#   release-test.sh stale WORK          files an earlier build left in the
#                                       stage do not reach the archive
#   release-test.sh timezone WORK       a build from scratch in another time
#                                       zone gives the same bytes
#   release-test.sh sign WORK PAYLOAD   a signed release (with the example
#                                       installers built from PAYLOAD's packs,
#                                       and two installers given) verifies
#                                       against its certificate, a build of the
#                                       other checkout gives its bytes:
#                                       stripped, with the signature attached,
#                                       or signed again; the MSI carries the
#                                       signed program
#   release-test.sh installed WORK      the files the signed NSIS installer put
#                                       down (copied by release_tests) verify
#
# `pair` is the fixture lng_release; `sign` leaves the signed program in
# WORK/signed/bin for the first-run test and the signed example installers in
# WORK/signed-out (fixture lng_release_signed).
# shellcheck source=scripts/steps.sh
. "$(dirname "$0")/../../scripts/steps.sh"
set -u
command=$1
shift
# Every release here takes its time from the commit, whatever the caller set.
unset SOURCE_DATE_EPOCH

# Folders of different names and lengths, both below WORK.
first="checkout"
second="a-second-checkout-of-the-commit"

case $command in
pair)
    source=$1
    work=$2
    missing=""
    for tool in git zip unzip osslsigncode openssl makensis wixl; do
        command -v "$tool" >/dev/null 2>&1 || missing="$missing $tool"
    done
    [ -z "$missing" ] || fail "missing:$missing; as root, run scripts/setup.sh"
    rm -rf "$work"
    mkdir -p "$work/$first"
    # The checkout's files as they are now, committed afresh at the time of
    # its last commit, so that uncommitted work is what gets tested.
    stamp=$(git -C "$source" log -1 --format=%ct 2>/dev/null) || stamp=1700000000
    if git -C "$source" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        (cd "$source" && git ls-files -z --cached --others --exclude-standard |
            tar --null --ignore-failed-read -T - -cf -) | (cd "$work/$first" && tar xf -) ||
            fail "cannot copy $source"
    else
        (cd "$source" && tar --exclude=./.git --exclude='./build*' -cf - .) |
            (cd "$work/$first" && tar xf -) ||
            fail "cannot copy $source"
    fi
    export GIT_AUTHOR_DATE="@$stamp +0000" GIT_COMMITTER_DATE="@$stamp +0000"
    # Whatever the user's own settings: an author, no signing, no hooks.
    git_id="-c user.name=release-test -c user.email=release-test@invalid"
    git_id="$git_id -c commit.gpgsign=false -c core.hooksPath=/dev/null"
    # shellcheck disable=SC2086 # the -c pairs are separate words
    run "committing the copy" git -C "$work/$first" $git_id init -q
    run "committing the copy" git -C "$work/$first" add -A
    # shellcheck disable=SC2086
    run "committing the copy" git -C "$work/$first" $git_id commit -q -m "Release test"
    echo "$stamp" >"$work/commit-time"
    run "releasing $work/$first" sh "$work/$first/scripts/release.sh" --out "$work/$first-out"
    # Cloned only now: every file of the second checkout is newer.
    run "cloning $work/$first" git clone -q "$work/$first" "$work/$second"
    run "releasing $work/$second" sh "$work/$second/scripts/release.sh" --out "$work/$second-out"
    echo "Released $work/$first and $work/$second at commit time $stamp"
    ;;

compare)
    work=$1
    ar=$2
    stamp=$(cat "$work/commit-time") || fail "no release pair in $work"
    a=$work/$first
    b=$work/$second
    cmp "$a-out/SHA256SUMS" "$b-out/SHA256SUMS" ||
        fail "the SHA256SUMS differ:$(echo; cat "$a-out/SHA256SUMS" "$b-out/SHA256SUMS")"
    zip=$(cd "$a-out" && ls ./*.zip) || fail "no archive in $a-out"
    zip=${zip#./}
    cmp "$a-out/$zip" "$b-out/$zip" || fail "the two $zip differ"
    for file in langselect.exe liblangselect_support.a; do
        cmp "$a/build-release/$file" "$b/build-release/$file" || fail "the two $file differ"
    done
    echo "Both releases: $(cat "$a-out/SHA256SUMS")"

    # The program's time stamp is the commit's time (the 4 bytes after the
    # machine and section count of the file header).
    exe=$a/build-release/langselect.exe
    pe=$(od -A n -t u4 -j 60 -N 4 "$exe" | tr -d ' ')
    linked=$(od -A n -t u4 -j $((pe + 8)) -N 4 "$exe" | tr -d ' ')
    [ "$linked" = "$stamp" ] || fail "langselect.exe is stamped $linked, not the commit's $stamp"

    # Every entry: in byte order, dated by the commit (DOS times count in
    # steps of 2 s), no extra fields, fixed permissions.
    listing=$(zipinfo -1 "$a-out/$zip")
    sorted=$(printf '%s\n' "$listing" | LC_ALL=C sort)
    [ "$listing" = "$sorted" ] || fail "the entries are not in byte order:$(echo; echo "$listing")"
    when=$(TZ=UTC0 date -d "@$((stamp - stamp % 2))" +%Y%m%d.%H%M%S)
    zipinfo -T "$a-out/$zip" | grep -E '^[-d]' | while read -r mode _ _ _ _ _ date name; do
        [ "$date" = "$when" ] || fail "$name is dated $date, not the commit's $when"
        case $name in
        *.exe) expected=-rwxr-xr-x ;;
        *) expected=-rw-r--r-- ;;
        esac
        [ "$mode" = "$expected" ] || fail "$name has the mode $mode, not $expected"
    done || exit 1
    extra=$(zipinfo -v "$a-out/$zip" | grep 'length of extra field' | grep -cv ' 0 bytes')
    [ "$extra" = 0 ] || fail "$extra entries carry extra fields (owners, other times)"

    # Neither checkout's path is in anything built or shipped.
    rm -rf "$work/unpacked"
    mkdir -p "$work/unpacked"
    run "unpacking $zip" unzip -q "$a-out/$zip" -d "$work/unpacked"
    for name in "$first" "$second"; do
        found=$(grep -rl -a -F -e "$work/$name" "$work/unpacked" "$a/build-release/langselect.exe" \
            "$a/build-release/liblangselect_support.a" "$b/build-release/langselect.exe" \
            "$b/build-release/liblangselect_support.a")
        [ -z "$found" ] || fail "the build path $work/$name is in:$(echo; echo "$found")"
    done
    # The library's members carry no owner and no date.
    members=$("$ar" tv "$a/build-release/liblangselect_support.a") ||
        fail "cannot list liblangselect_support.a"
    odd=$(printf '%s\n' "$members" | grep -v ' 0/0 .* Jan  1 00:00 1970 ')
    [ -z "$odd" ] || fail "library members with an owner or a date:$(echo; echo "$odd")"
    echo "Same bytes, dated $when, no build path"
    ;;

dirty)
    work=$1
    b=$work/$second
    echo "# not committed" >>"$b/README.md"
    out=$(sh "$b/scripts/release.sh" --out "$work/dirty-out" 2>&1)
    status=$?
    git -C "$b" checkout -q -- README.md
    [ "$status" -ne 0 ] || fail "release.sh built a tree with an uncommitted change:$(echo; echo "$out")"
    printf '%s\n' "$out" | grep -q "uncommitted changes" ||
        fail "release.sh refused without naming the uncommitted changes:$(echo; echo "$out")"
    printf '%s\n' "$out" | grep -q "README.md" || fail "release.sh did not list README.md:$(echo; echo "$out")"
    [ ! -e "$work/dirty-out" ] || fail "release.sh wrote $work/dirty-out before refusing"
    echo "Refused: $(printf '%s\n' "$out" | tail -n 1)"
    ;;

untracked)
    work=$1
    b=$work/$second
    exclude=$b/.git/info/exclude
    cp "$exclude" "$work/exclude.saved" 2>/dev/null || : >"$work/exclude.saved"
    # put_back: the checkout as it was, whatever happened.
    put_back() {
        rm -f "$b/packaging/notes.txt" "$b/packaging/nsis/langselect.nsi.orig"
        cp "$work/exclude.saved" "$exclude"
    }
    # refused WHAT FILE: release.sh, with FILE lying in the checkout, stops
    # before building, names FILE and writes nothing.
    refused() {
        rm -rf "$work/untracked-out"
        out=$(sh "$b/scripts/release.sh" --out "$work/untracked-out" 2>&1)
        status=$?
        [ "$status" -ne 0 ] || { put_back; fail "release.sh built with $1 $2:$(echo; echo "$out")"; }
        printf '%s\n' "$out" | grep -q -F "$2" ||
            { put_back; fail "release.sh refused without naming $1 $2:$(echo; echo "$out")"; }
        [ ! -e "$work/untracked-out" ] ||
            { put_back; fail "release.sh wrote $work/untracked-out before refusing $2"; }
        echo "Refused $1 $2: $(printf '%s\n' "$out" | tail -n 1)"
    }
    # A note left beside the examples: packaging/ is installed whole, so it
    # would be shipped.
    echo "a packager's note" >"$b/packaging/notes.txt"
    refused "an untracked file" packaging/notes.txt
    rm -f "$b/packaging/notes.txt"
    # The same with a file git ignores, by the checkout's own exclude file
    # (the user's global one works the same): git status alone shows nothing.
    echo '*.orig' >>"$exclude"
    echo "an editor's backup" >"$b/packaging/nsis/langselect.nsi.orig"
    [ -z "$(git -C "$b" status --porcelain)" ] || { put_back; fail "git status shows the ignored file"; }
    refused "an ignored file" packaging/nsis/langselect.nsi.orig
    put_back
    ;;

arguments)
    work=$1
    b=$work/$second
    files=$work/argument-files
    mkdir -p "$files"
    # refused WHY EXPECTED OPTION...: release.sh with OPTION... stops with a
    # message holding EXPECTED and writes nothing.
    refused() {
        why=$1
        expected=$2
        shift 2
        rm -rf "$work/arguments-out"
        out=$(sh "$b/scripts/release.sh" --out "$work/arguments-out" "$@" 2>&1)
        status=$?
        [ "$status" -ne 0 ] || fail "release.sh accepted $why ($*):$(echo; echo "$out")"
        printf '%s\n' "$out" | grep -q -F -e "$expected" ||
            fail "release.sh refused $why without saying \"$expected\":$(echo; echo "$out")"
        [ ! -e "$work/arguments-out" ] || fail "release.sh wrote $work/arguments-out before refusing $why"
        echo "Refused $why: $(printf '%s\n' "$out" | tail -n 1)"
    }
    refused "--installer-files alone, which builds no installer" "--nsis or --msi" \
        --installer-files "$files"
    refused "--nsis without the product's files" "--installer-files" --nsis STEM=product
    refused "an MSI without an UpgradeCode" "UpgradeCode=<your product's GUID>" \
        --installer-files "$files" --msi Stem=product
    # The example's code, written as a packager might copy it: braces, lower case.
    refused "an MSI with the example's UpgradeCode" "is the example's" \
        --installer-files "$files" --msi Stem=product \
        --msi "UpgradeCode={0e4c2b7a-51d3-4f66-9a0b-6c2d8e1f3a57}"
    ;;

stale)
    work=$1
    b=$work/$second
    stage=$b/build-release/stage
    [ -d "$stage" ] || fail "no stage in $b/build-release: the release pair was not built"
    # What an earlier build could have left: a file no longer installed, in
    # the program's folder and among the pages.
    mkdir -p "$stage/bin" "$stage/share/doc/langselect/old"
    echo "stale" >"$stage/bin/langselect-old.dll"
    echo "stale" >"$stage/share/doc/langselect/old/page.md"
    rm -rf "$work/stale-out"
    run "releasing $b over a stale stage" sh "$b/scripts/release.sh" --out "$work/stale-out"
    zip=$(cd "$work/stale-out" && ls ./*.zip) || fail "no archive in $work/stale-out"
    zip=${zip#./}
    listing=$(zipinfo -1 "$work/stale-out/$zip")
    stale=$(printf '%s\n' "$listing" | grep -e langselect-old.dll -e old/page.md)
    [ -z "$stale" ] || fail "the archive carries what an earlier build left in the stage:$(echo; echo "$stale")"
    cmp "$work/stale-out/$zip" "$work/$first-out/$zip" ||
        fail "released over a stale stage, $zip is not the clean release's; its entries:$(echo;
            echo "$listing")"
    cmp "$work/stale-out/SHA256SUMS" "$work/$first-out/SHA256SUMS" || fail "the SHA256SUMS differ"
    echo "Released over a stale stage: $(cat "$work/stale-out/SHA256SUMS")"
    ;;

timezone)
    work=$1
    b=$work/$second
    # Far from UTC, and with summer time, written the POSIX way (no zone
    # database needed): every local time is 13 or 14 hours ahead.
    zone="LNG-13LNGS,M3.5.0,M10.5.0/3"
    [ "$(TZ=$zone date -d @0 +%H)" = 13 ] || fail "TZ=$zone is not 13 hours ahead of UTC here"
    rm -rf "$b/build-release" "$work/timezone-out"
    run "releasing $b from scratch with TZ=$zone" env TZ="$zone" sh "$b/scripts/release.sh" \
        --out "$work/timezone-out"
    zip=$(cd "$work/timezone-out" && ls ./*.zip) || fail "no archive in $work/timezone-out"
    zip=${zip#./}
    for file in langselect.exe liblangselect_support.a; do
        cmp "$b/build-release/$file" "$work/$first/build-release/$file" ||
            fail "built with TZ=$zone, $file is not the one built in the test's own zone"
    done
    cmp "$work/timezone-out/$zip" "$work/$first-out/$zip" ||
        fail "built with TZ=$zone, $zip is not the one built in the test's own zone:$(echo;
            zipinfo -T "$work/timezone-out/$zip" | head -n 5; zipinfo -T "$work/$first-out/$zip" | head -n 5)"
    cmp "$work/timezone-out/SHA256SUMS" "$work/$first-out/SHA256SUMS" || fail "the SHA256SUMS differ"
    echo "TZ=$zone gives the same bytes: $(cat "$work/timezone-out/SHA256SUMS")"
    ;;

sign)
    work=$1
    payload=$2
    a=$work/$first
    b=$work/$second
    keys=$work/keys
    rm -rf "$keys" "$work/installers" "$work/signed-out" "$work/signed" "$work/unsigned" \
        "$work/attached" "$work/signed-again" "$work/product-files" "$work/from-msi"
    mkdir -p "$keys" "$work/installers" "$work/attached" "$work/product-files" "$work/from-msi"
    # A throwaway code-signing certificate; its password in a file.
    run "making a certificate" openssl req -x509 -newkey rsa:2048 -nodes -days 2 \
        -subj "/CN=langselect release test" -addext "extendedKeyUsage=codeSigning" \
        -addext "keyUsage=digitalSignature" -keyout "$keys/key.pem" -out "$keys/cert.pem"
    echo "not-a-secret $$" >"$keys/pass"
    run "packing the certificate" openssl pkcs12 -export -inkey "$keys/key.pem" \
        -in "$keys/cert.pem" -out "$keys/cert.p12" -passout "file:$keys/pass"
    # Two installers of nothing, one of each kind the examples build.
    printf 'Unicode true\nOutFile "setup.exe"\nSection\nSectionEnd\n' >"$work/installers/setup.nsi"
    cat >"$work/installers/setup.wxs" <<'WXS'
<?xml version="1.0" encoding="utf-8"?>
<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">
  <Product Id="*" Name="Release test" Version="1.0.0" Manufacturer="Release test"
           Language="1033" UpgradeCode="3F1D2C4B-5A69-4788-9A0B-1C2D3E4F5061">
    <Package InstallerVersion="500" Compressed="yes" />
  </Product>
</Wix>
WXS
    run "building an NSIS installer" makensis -V2 "$work/installers/setup.nsi"
    run "building an MSI package" wixl -a x64 -o "$work/installers/setup.msi" \
        "$work/installers/setup.wxs"

    # A product's files for the example installers: its packs and empty guide
    # file (the release puts its own program beside them).
    for file in lstest.DEU lstest.CSY lstest.FRA lstest.lng; do
        cp "$payload/$file" "$work/product-files/" || fail "no $payload/$file"
    done
    # release CHECKOUT OUT: the signed release with both kinds of installer.
    release() {
        run "releasing $1 signed, with installers" sh "$1/scripts/release.sh" --out "$2" \
            --sign "$keys/cert.p12" --pass-file "$keys/pass" \
            --installer-files "$work/product-files" \
            --nsis "PRODUCT=Langselect Release Test" --nsis STEM=lstest --nsis "PACKS=DEU CSY FRA" \
            --msi "Product=Langselect Release Test" --msi Stem=lstest \
            --msi UpgradeCode=1B7E4D2A-9C3F-4E68-8A51-2F0D6C9B3E47 \
            --installer "$work/installers/setup.exe" --installer "$work/installers/setup.msi"
    }
    release "$a" "$work/signed-out"
    sums=$(cd "$work/signed-out" && sha256sum -c SHA256SUMS 2>&1) ||
        fail "the signed release's SHA256SUMS do not match:$(echo; echo "$sums")"
    listed=$(cut -d ' ' -f 3 "$work/signed-out/SHA256SUMS" | LC_ALL=C sort | tr '\n' ' ')
    zip=$(cd "$work/signed-out" && ls ./*.zip) || fail "no signed archive"
    zip=${zip#./}
    [ "$listed" = "$zip lstest-setup.exe lstest.msi setup.exe setup.msi " ] ||
        fail "SHA256SUMS lists $listed, not $zip lstest-setup.exe lstest.msi setup.exe setup.msi"
    run "unpacking the signed $zip" unzip -q "$work/signed-out/$zip" -d "$work/signed"
    run "unpacking the unsigned $zip" unzip -q "$a-out/$zip" -d "$work/unsigned"

    exe=$work/signed/bin/langselect.exe
    for file in "$exe" "$work/signed-out/lstest-setup.exe" "$work/signed-out/lstest.msi" \
        "$work/signed-out/setup.exe" "$work/signed-out/setup.msi"; do
        verified=$(osslsigncode verify -CAfile "$keys/cert.pem" -in "$file" 2>&1) ||
            fail "osslsigncode verify refused $file:$(echo; echo "$verified")"
        printf '%s\n' "$verified" | grep -q "^Message digest algorithm *: SHA256" ||
            fail "the signature of $file is not made with SHA-256:$(echo; echo "$verified")"
        printf '%s\n' "$verified" | grep -q "Subject: /CN=langselect release test" ||
            fail "$file is not signed with the test's certificate:$(echo; echo "$verified")"
    done
    osslsigncode verify -CAfile "$keys/cert.pem" -in "$exe"
    if osslsigncode verify -CAfile "$keys/cert.pem" -in "$work/unsigned/bin/langselect.exe" \
        >/dev/null 2>&1; then
        fail "osslsigncode verify accepted the unsigned program"
    fi

    # Checked against a build of the other checkout: the program without its
    # signature is that build's, and that build with the signature attached
    # is the signed program; the installers the same way.
    run "removing the signature" osslsigncode remove-signature -in "$exe" -out "$work/stripped.exe"
    cmp "$work/stripped.exe" "$b/build-release/langselect.exe" ||
        fail "without its signature the program is not the other checkout's build"
    for pair in "$exe:$b/build-release/langselect.exe" \
        "$work/signed-out/setup.exe:$work/installers/setup.exe" \
        "$work/signed-out/setup.msi:$work/installers/setup.msi"; do
        signed=${pair%%:*}
        unsigned=${pair#*:}
        name=$(basename "$signed")
        run "extracting the signature of $signed" osslsigncode extract-signature \
            -in "$signed" -out "$work/attached/$name.p7"
        run "attaching the signature to $unsigned" osslsigncode attach-signature \
            -sigin "$work/attached/$name.p7" -CAfile "$keys/cert.pem" -in "$unsigned" \
            -out "$work/attached/$name"
        cmp "$work/attached/$name" "$signed" ||
            fail "$unsigned with the signature of $signed attached is not $signed"
    done
    # Everything else is the unsigned release's, byte for byte.
    (cd "$work/unsigned" && find . -type f ! -name '*.exe') | while read -r file; do
        cmp "$work/unsigned/$file" "$work/signed/$file" || exit 1
    done || fail "the signed archive differs beyond its program"

    # The MSI carries the signed program.  (What the NSIS installer puts down
    # is checked by installing it: release_tests, then `installed`.)
    run "unpacking lstest.msi" sh -c "cd '$work/from-msi' && msiextract '$work/signed-out/lstest.msi'"
    inside=$(find "$work/from-msi" -name langselect.exe)
    [ -n "$inside" ] || fail "lstest.msi holds no langselect.exe"
    cmp "$inside" "$exe" || fail "the langselect.exe in lstest.msi is not the signed program"

    # Signed again from the other checkout, with the same certificate: the
    # same bytes, installers and all (the signing time is the commit's).
    release "$b" "$work/signed-again"
    cmp "$work/signed-out/SHA256SUMS" "$work/signed-again/SHA256SUMS" ||
        fail "two signed releases of one commit differ:$(echo; cat "$work/signed-out/SHA256SUMS" \
            "$work/signed-again/SHA256SUMS")"

    # A time-stamp server that cannot be reached fails the release: no
    # signature goes out without the time stamp asked for.
    rm -rf "$work/timestamp-out"
    out=$(sh "$a/scripts/release.sh" --out "$work/timestamp-out" --sign "$keys/cert.p12" \
        --pass-file "$keys/pass" --timestamp http://127.0.0.1:9/ 2>&1) &&
        fail "release.sh signed without the time-stamp server:$(echo; echo "$out")"
    printf '%s\n' "$out" | grep -q "127.0.0.1:9" ||
        fail "release.sh failed without naming the time-stamp server:$(echo; echo "$out")"
    [ ! -e "$work/timestamp-out/SHA256SUMS" ] || fail "release.sh wrote SHA256SUMS after failing to sign"
    echo "Signed and verified; stripped, or the signature attached to the other build, the same bytes"
    ;;

installed)
    work=$1
    keys=$work/keys
    for file in langselect.exe uninstall.exe; do
        copy=$work/installed-copy/$file
        [ -f "$copy" ] || fail "no $copy: release_tests did not install the signed NSIS installer"
        verified=$(osslsigncode verify -CAfile "$keys/cert.pem" -in "$copy" 2>&1) ||
            fail "the installed $file carries no valid signature:$(echo; echo "$verified")"
        printf '%s\n' "$verified" | grep -q "Subject: /CN=langselect release test" ||
            fail "the installed $file is not signed with the test's certificate"
    done
    cmp "$work/installed-copy/langselect.exe" "$work/signed/bin/langselect.exe" ||
        fail "the installed langselect.exe is not the signed program"
    echo "The NSIS installer put down the signed program and a signed uninstaller"
    ;;

*)
    fail "unknown command $command"
    ;;
esac
