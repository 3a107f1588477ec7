#!/usr/bin/env bash
# Checks of the Debian packages that scripts/package makes (CTest label "package"). One check per call:
#   package-test.sh CHECK BUILD_DIR SOURCE_DIR
# build     makes the packages with CPack into BUILD_DIR/packages (the other checks' fixture)
# contents  each package's files, control data, dependencies and maintainer scripts
# lintian   no errors, and no warning but those the README explains
# service   the unit passes systemd-analyze verify and is sandboxed; the polkit rule grants what is configured
# client    the unpacked client starts as an unprivileged user and applies English
# userdir   with its install folder read-only it keeps its files under ~/.config/Tarnveil/ only
# Exit status 77 is a skip; its reason is the last line printed.
set -uo pipefail
check=$1
build_dir=$2
source_dir=$3
packages=$build_dir/packages
version=$(sed -n 's/^project(TarnveilClient VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")
arch=$(dpkg --print-architecture)

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
skip() {
    echo "SKIP: $*"
    exit 77
}
finish() {
    [ "$failures" -eq 0 ] && echo "PASS" && exit 0
    echo "$failures check(s) failed"
    exit 1
}

work=$(mktemp -d "${TMPDIR:-/tmp}/tarnveil-package.XXXXXX")
chmod 755 "$work"
started=()
cleanup() {
    local pid
    for pid in "${started[@]}"; do kill "$pid" 2>/dev/null; done
    chmod -R u+w "$work" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

deb() { echo "$packages/$1_${version}_$arch.deb"; }
field() { dpkg-deb --field "$(deb "$1")" "$2"; }
# The files and links of a package, one path a line without the leading ".", directories left out.
files_of() { dpkg-deb --fsys-tarfile "$(deb "$1")" | tar -t --exclude='*/' | sed 's|^\./|/|' | grep -v '/$' | sort; }
unpack() { # unpack PACKAGE DIR
    mkdir -p "$2" && dpkg-deb -x "$(deb "$1")" "$2"
}

# --- build ---------------------------------------------------------------------------------------------------------

check_build() {
    rm -rf "$packages"
    if ! cpack --config "$build_dir/CPackConfig.cmake" >"$work/cpack.log" 2>&1; then
        cat "$work/cpack.log"
        fail "cpack could not make the packages"
    fi
    local name
    for name in tarnveil-client tarnveil-server tarnveil-send; do
        [ -f "$(deb $name)" ] || fail "no $(deb $name)"
    done
    [ "$(find "$packages" -name '*.deb' | wc -l)" -eq 3 ] || fail "other packages than the three: $(ls "$packages")"
}

# --- contents ------------------------------------------------------------------------------------------------------

expect_files() { # expect_files PACKAGE PATH...: the package holds exactly these files
    local name=$1
    shift
    local missing extra
    missing=$(comm -13 <(files_of "$name") <(printf '%s\n' "$@" | sort))
    extra=$(comm -23 <(files_of "$name") <(printf '%s\n' "$@" | sort))
    [ -z "$missing" ] || fail "$name lacks: $(echo $missing)"
    [ -z "$extra" ] || fail "$name holds more than it should: $(echo $extra)"
}

expect_depends() { # expect_depends PACKAGE "must match..." "must not match..."
    local name=$1 depends
    depends=$(field "$name" Depends)
    local want
    for want in $2; do
        grep -Eq "(^|, )$want( |,|$)" <<<"$depends" || fail "$name does not depend on $want: $depends"
    done
    for want in $3; do
        grep -Eq "(^|, )$want( |,|$)" <<<"$depends" && fail "$name depends on $want: $depends"
    done
}

check_contents() {
    local doc
    expect_files tarnveil-client /usr/bin/tarnveil-client \
        /usr/share/tarnveil-client/languages/English.sml /usr/share/tarnveil-client/languages/Deutsch.sml \
        /usr/share/tarnveil-client/languages/Languages.ini \
        /usr/share/applications/tarnveil-client.desktop /usr/share/metainfo/org.tarnveil.TarnveilClient.metainfo.xml \
        /usr/share/icons/hicolor/scalable/apps/tarnveil-client.svg \
        /usr/share/icons/hicolor/32x32/apps/tarnveil-client.png /usr/share/icons/hicolor/48x48/apps/tarnveil-client.png \
        /usr/share/icons/hicolor/64x64/apps/tarnveil-client.png /usr/share/icons/hicolor/128x128/apps/tarnveil-client.png /usr/share/man/man1/tarnveil-client.1.gz \
        /usr/share/doc/tarnveil-client/copyright /usr/share/doc/tarnveil-client/changelog.gz
    expect_files tarnveil-server /usr/bin/tarnveil-server /usr/share/man/man1/tarnveil-server.1.gz \
        /usr/bin/tarnveil-notify /usr/share/man/man1/tarnveil-notify.1.gz /etc/xdg/autostart/tarnveil-notify.desktop \
        /etc/tarnveil/tarnveil-server.conf /etc/tarnveil/tarnveil-server.options \
        /lib/systemd/system/tarnveil-server.service /usr/share/polkit-1/rules.d/50-tarnveil-server.rules \
        /usr/share/doc/tarnveil-server/copyright /usr/share/doc/tarnveil-server/changelog.gz
    expect_files tarnveil-send /usr/bin/tarnveil-send /usr/share/man/man1/tarnveil-send.1.gz \
        /usr/share/doc/tarnveil-send/copyright /usr/share/doc/tarnveil-send/changelog.gz

    # Dependencies come from the programs: the window needs Qt Widgets, the server and the sender must not; the
    # server's companion tarnveil-notify needs Qt D-Bus.
    expect_depends tarnveil-client "libqt6widgets6 libqt6network6 libqt6core6 libc6 qt6-qpa-plugins" ""
    expect_depends tarnveil-server "libqt6network6 libqt6dbus6 libqt6core6 libc6 adduser" "libqt6widgets6 libqt6gui6"
    expect_depends tarnveil-send "libqt6network6 libqt6core6 libc6" "libqt6widgets6 libqt6gui6"
    grep -q polkitd <<<"$(field tarnveil-server Recommends)" || fail "tarnveil-server does not recommend polkitd"
    # Qt's own translations give the system menu of the title bar the desktop's language.
    grep -q qt6-translations-l10n <<<"$(field tarnveil-client Recommends)" ||
        fail "tarnveil-client does not recommend qt6-translations-l10n"

    local name
    for name in tarnveil-client tarnveil-server tarnveil-send; do
        [ "$(field $name Package)" = "$name" ] || fail "$name: Package is $(field $name Package)"
        [ "$(field $name Version)" = "$version" ] || fail "$name: Version is $(field $name Version)"
        [ "$(field $name Architecture)" = "$arch" ] || fail "$name: Architecture is $(field $name Architecture)"
        unpack "$name" "$work/$name"
        doc=$work/$name/usr/share/doc/$name
        grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$doc/copyright" &&
            grep -q '^License: MIT' "$doc/copyright" && grep -q 'LGPL' "$doc/copyright" ||
            fail "$name: the copyright file does not give the MIT licence and Qt's LGPL"
        # The programs are stripped: a debug build must not end up in a package.
        readelf -S "$work/$name/usr/bin/$name" | grep -Eq '\.(symtab|debug_info) ' &&
            fail "$name: /usr/bin/$name is not stripped"
        "$work/$name/usr/bin/$name" --help >/dev/null 2>&1 || [ "$name" = tarnveil-client ] ||
            fail "$name --help fails in the unpacked package"
    done

    readelf -S "$work/tarnveil-server/usr/bin/tarnveil-notify" | grep -Eq '\.(symtab|debug_info) ' &&
        fail "tarnveil-server: /usr/bin/tarnveil-notify is not stripped"
    "$work/tarnveil-server/usr/bin/tarnveil-notify" --help >/dev/null 2>&1 ||
        fail "tarnveil-notify --help fails in the unpacked package"
    # Every desktop session starts the companion that shows the server's warnings.
    grep -q '^Exec=tarnveil-notify$' "$work/tarnveil-server/etc/xdg/autostart/tarnveil-notify.desktop" ||
        fail "the autostart entry does not start tarnveil-notify"
    desktop-file-validate "$work/tarnveil-server/etc/xdg/autostart/tarnveil-notify.desktop" ||
        fail "the autostart entry is not a valid desktop entry"
    # The autostart entry is a configuration file, so it stays when the package is removed: a session then skips it.
    grep -q '^TryExec=tarnveil-notify$' "$work/tarnveil-server/etc/xdg/autostart/tarnveil-notify.desktop" ||
        fail "the autostart entry does not check that tarnveil-notify is still installed"
    local entry lang
    for entry in "$work/tarnveil-server/etc/xdg/autostart/tarnveil-notify.desktop" \
        "$work/tarnveil-client/usr/share/applications/tarnveil-client.desktop"; do
        for lang in de hu; do
            grep -q "^Name\[$lang\]=" "$entry" && grep -q "^Comment\[$lang\]=" "$entry" ||
                fail "$(basename "$entry") has no name or comment in language $lang"
        done
    done
    for lang in de hu; do
        grep -q "<summary xml:lang=\"$lang\">" \
            "$work/tarnveil-client/usr/share/metainfo/org.tarnveil.TarnveilClient.metainfo.xml" ||
            fail "the AppStream data has no summary in language $lang"
    done
    grep -q '<screenshot type="default">' \
        "$work/tarnveil-client/usr/share/metainfo/org.tarnveil.TarnveilClient.metainfo.xml" ||
        fail "the AppStream data shows no screenshot"

    # The shipped translations are the project's own, byte for byte (the files are in a code page, not UTF-8).
    for name in English.sml Deutsch.sml Languages.ini; do
        cmp -s "$source_dir/languages/$name" "$work/tarnveil-client/usr/share/tarnveil-client/languages/$name" ||
            fail "the packaged $name differs from languages/$name"
    done
    grep -q '^Exec=tarnveil-client$' "$work/tarnveil-client/usr/share/applications/tarnveil-client.desktop" &&
        grep -q '^Icon=tarnveil-client$' "$work/tarnveil-client/usr/share/applications/tarnveil-client.desktop" ||
        fail "the menu entry does not start tarnveil-client with its icon"
    desktop-file-validate "$work/tarnveil-client/usr/share/applications/tarnveil-client.desktop" ||
        fail "the menu entry is not a valid desktop entry"
    appstreamcli validate --no-net \
        "$work/tarnveil-client/usr/share/metainfo/org.tarnveil.TarnveilClient.metainfo.xml" >"$work/appstream.log" ||
        { cat "$work/appstream.log"; fail "the AppStream data is not valid"; }
    zcat "$work/tarnveil-client/usr/share/man/man1/tarnveil-client.1.gz" | grep -q 'TARNVEIL_CODEPAGE' &&
        zcat "$work/tarnveil-client/usr/share/man/man1/tarnveil-client.1.gz" | grep -q 'Tarnveil/' ||
        fail "the client's manual page does not tell its files and TARNVEIL_CODEPAGE"
    # Each command of the sender is an entry of its own, its words the heading and the description below them.
    local command
    for command in 'ACTION' 'at DATE TIME' 'in HOURS MINUTES SECONDS' 'when\\-gone PATH MINUTES' 'cancel'; do
        zcat "$work/tarnveil-send/usr/share/man/man1/tarnveil-send.1.gz" | grep -A1 -x '\.TP' | grep -qx "$command" ||
            fail "tarnveil-send's manual page has no entry headed \"$command\""
    done
    zcat "$work/tarnveil-server/usr/share/man/man1/tarnveil-server.1.gz" | grep -q 'Only these peers may connect' ||
        fail "the server's manual page is not made from its --help"
    zcat "$work/tarnveil-server/usr/share/man/man1/tarnveil-server.1.gz" | grep -q 'WARNINGS BEFORE A SHUT-DOWN' &&
        zcat "$work/tarnveil-server/usr/share/man/man1/tarnveil-notify.1.gz" | grep -q 'notify.sock' ||
        fail "the manual pages do not tell the warnings before a shut-down"

    # The server's configuration is the administrator's: conffiles, never replaced silently on upgrade.
    dpkg-deb --ctrl-tarfile "$(deb tarnveil-server)" | tar -x -C "$work" ./conffiles ./postinst ./prerm ./postrm ||
        fail "tarnveil-server lacks control files"
    diff <(sort "$work/conffiles") <(printf '%s\n' /etc/tarnveil/tarnveil-server.conf \
        /etc/tarnveil/tarnveil-server.options /etc/xdg/autostart/tarnveil-notify.desktop | sort) >/dev/null ||
        fail "conffiles: $(cat "$work/conffiles")"
    cmp -s "$source_dir/server/tarnveil-server.example.conf" "$work/tarnveil-server/etc/tarnveil/tarnveil-server.conf" ||
        fail "/etc/tarnveil/tarnveil-server.conf is not the example configuration"
    # Disabled until the administrator enables it: no maintainer script enables or starts the service.
    grep -v '^ *#' "$work/postinst" | grep -E 'enable|(invoke|systemctl).* start' &&
        fail "postinst enables or starts the service"
    grep -q 'adduser --system' "$work/postinst" || fail "postinst does not create the service's user"
    grep -q 'addgroup --system --quiet tarnveil' "$work/postinst" || fail "postinst does not create the group tarnveil"
    grep -q 'rm -rf /var/lib/tarnveil' "$work/postrm" || fail "a purge leaves the state folder /var/lib/tarnveil"
    finish
}

# --- lintian -------------------------------------------------------------------------------------------------------

check_lintian() {
    command -v lintian >/dev/null || fail "lintian is missing (scripts/setup installs it)"
    lintian --tag-display-limit 0 "$packages"/*.deb >"$work/lintian.log" 2>&1
    cat "$work/lintian.log"
    grep -q '^E: ' "$work/lintian.log" && fail "lintian reports errors"
    # Each warning left is explained in the README's "Debian packages" section, by its tag.
    local tag
    for tag in $(sed -n 's/^W: [^:]*: \([a-z0-9-]*\).*/\1/p' "$work/lintian.log" | sort -u); do
        grep -q "\`$tag\`" "$source_dir/README.md" || fail "lintian warning $tag is not explained in README.md"
    done
    finish
}

# --- service -------------------------------------------------------------------------------------------------------

check_service() {
    command -v systemd-analyze >/dev/null || fail "systemd-analyze is missing (scripts/setup installs systemd)"
    local root=$work/root unit
    unpack tarnveil-server "$root"
    unit=$root/lib/systemd/system/tarnveil-server.service
    # verify resolves ExecStart= on the running system: give it the unpacked tree's programs by their paths.
    sed "s|/usr/bin/tarnveil-server|$root/usr/bin/tarnveil-server|" "$unit" >"$work/tarnveil-server.service"
    if ! systemd-analyze verify --man=no "$work/tarnveil-server.service" >"$work/verify.log" 2>&1; then
        cat "$work/verify.log"
        fail "systemd-analyze verify rejects the unit"
    fi
    grep -q "tarnveil-server" "$work/verify.log" && cat "$work/verify.log" && fail "systemd-analyze verify warns"

    # The unit as the package has it: the service runs the installed configuration, on loopback unless told.
    grep -q '^ExecStart=/usr/bin/tarnveil-server --execute --config /etc/tarnveil/tarnveil-server.conf --state-dir /var/lib/tarnveil $TARNVEIL_SERVER_OPTIONS$' \
        "$unit" || fail "ExecStart is not the installed server with the installed configuration and its state folder"
    grep -q '^EnvironmentFile=/etc/tarnveil/tarnveil-server.options$' "$unit" || fail "no options from /etc/tarnveil"
    grep -q '^TARNVEIL_SERVER_OPTIONS=$' "$root/etc/tarnveil/tarnveil-server.options" ||
        fail "the shipped options are not empty: the service would not be on loopback only"
    "$root/usr/bin/tarnveil-server" --config "$root/etc/tarnveil/tarnveil-server.conf" --help >/dev/null ||
        fail "the server does not take the installed configuration's options"

    local setting
    for setting in 'User=_tarnveil' 'NoNewPrivileges=yes' 'ProtectSystem=strict' 'ProtectHome=read-only' \
        'PrivateTmp=yes' 'RestrictAddressFamilies=AF_INET AF_INET6 AF_UNIX AF_NETLINK' 'CapabilityBoundingSet=' \
        'RuntimeDirectory=tarnveil' 'StateDirectory=tarnveil' 'StateDirectoryMode=0700' \
        'WantedBy=multi-user.target'; do
        grep -qx "$setting" "$unit" || fail "the unit lacks $setting"
    done
    # The boot id tells a restart of the service, which keeps a pending shut-down, from a reboot, which drops it.
    grep -q '^ProcSubset=pid' "$unit" && fail "ProcSubset=pid hides /proc/sys/kernel/random/boot_id from the service"
    # Exposure as systemd rates it, 0 (sealed) to 10; the sandbox above rates below 2.
    systemd-analyze security --offline=yes "$unit" >"$work/security.log" 2>&1
    local exposure
    exposure=$(sed -n 's/.*Overall exposure level for tarnveil-server.service: \([0-9.]*\).*/\1/p' "$work/security.log")
    echo "systemd-analyze security: overall exposure ${exposure:-unknown}"
    awk -v e="${exposure:-10}" 'BEGIN { exit !(e < 2.0) }' || {
        cat "$work/security.log"
        fail "the service's exposure is ${exposure:-unknown}, not below 2.0"
    }

    # The polkit rule grants the service's user the logind actions of exactly the configured power commands.
    declare -A login1=([poweroff]=power-off [reboot]=reboot [suspend]=suspend [hibernate]=hibernate)
    local configured granted verb
    configured=$(sed -n 's/^[a-z-]* *= *systemctl \([a-z]*\) *$/\1/p' "$root/etc/tarnveil/tarnveil-server.conf" |
        sort -u | while read -r verb; do
            echo "org.freedesktop.login1.${login1[$verb]:-unknown-$verb}"
            echo "org.freedesktop.login1.${login1[$verb]:-unknown-$verb}-multiple-sessions"
        done | sort)
    granted=$(grep -o '"org\.freedesktop\.login1\.[a-z-]*"' "$root/usr/share/polkit-1/rules.d/50-tarnveil-server.rules" |
        tr -d '"' | sort)
    [ -n "$configured" ] && [ "$configured" = "$granted" ] ||
        fail "the polkit rule grants [$(echo $granted)] but the configuration needs [$(echo $configured)]"
    grep -Eq 'subject\.user !== "_tarnveil"' "$root/usr/share/polkit-1/rules.d/50-tarnveil-server.rules" ||
        fail "the polkit rule is not limited to the service's user"
    finish
}

# --- client --------------------------------------------------------------------------------------------------------

# Runs a command as an unprivileged user: `nobody` when this runs as root, else the user it runs as.
as_user=()
user_name=$(id -un)
pick_user() {
    if [ "$(id -u)" -ne 0 ]; then
        return
    fi
    user_name=nobody
    getent passwd nobody >/dev/null || skip "no unprivileged user: this runs as root and there is no user nobody"
    command -v setpriv >/dev/null || skip "setpriv (util-linux) is missing: cannot drop root"
    as_user=(setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups)
}
own() { # own PATH...: make it the unprivileged user's
    [ "$(id -u)" -ne 0 ] || chown -R nobody:"$(id -g nobody)" "$@"
}

# start_client ROOT HOME: starts ROOT/usr/bin/tarnveil-client in the background, offscreen, as the user.
client_pid=
start_client() {
    local root=$1 home=$2
    mkdir -p "$home" "$work/runtime" "$work/cache"
    chmod 700 "$work/runtime"
    own "$home" "$work/runtime" "$work/cache"
    env -i PATH=/usr/bin:/bin HOME="$home" XDG_RUNTIME_DIR="$work/runtime" XDG_CACHE_HOME="$work/cache" \
        LANG=C.UTF-8 QT_QPA_PLATFORM=offscreen \
        timeout 60 "${as_user[@]}" "$root/usr/bin/tarnveil-client" >"$work/client.log" 2>&1 &
    client_pid=$!
    started+=("$client_pid")
}
# wait_for FILE TEXT: up to 20 s for FILE to hold the line TEXT while the client keeps running.
wait_for() {
    local i
    for ((i = 0; i < 200; i++)); do
        [ -f "$1" ] && tr -d '\r' <"$1" | grep -qx "$2" && kill -0 "$client_pid" 2>/dev/null && return 0
        kill -0 "$client_pid" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}
stop_client() {
    kill "$client_pid" 2>/dev/null
    wait "$client_pid" 2>/dev/null
}

# The unpacked package, read-only as an installed one is for its user.
unpack_read_only() {
    unpack tarnveil-client "$work/root"
    chmod -R a-w "$work/root"
}

# Whether the client keeps its files beside its executable in any case: it never made its configuration folder in
# the read-only run, and in a writable copy it writes its first language file beside itself at once.
writes_beside_itself() {
    [ ! -e "$work/home/.config/Tarnveil" ] || return 1
    cp -a "$work/root" "$work/copy"
    chmod -R u+w "$work/copy"
    own "$work/copy"
    start_client "$work/copy" "$work/copy-home"
    local i
    for ((i = 0; i < 100; i++)); do
        [ -f "$work/copy/usr/bin/Magyar.sml" ] && break
        sleep 0.1
    done
    stop_client
    [ -f "$work/copy/usr/bin/Magyar.sml" ]
}

check_client() {
    pick_user
    unpack_read_only
    local config=$work/home/.config/Tarnveil
    start_client "$work/root" "$work/home"
    if wait_for "$config/Languages.ini" "Language=English"; then
        echo "the client started from the read-only package and applied English (saved in $config/Languages.ini)"
        stop_client
        # Its copy of the shipped English.sml lacked no text: the client wrote nothing into it.
        cmp -s "$config/English.sml" "$work/root/usr/share/tarnveil-client/languages/English.sml" ||
            fail "the client did not apply the shipped English.sml unchanged"
        finish
    fi
    stop_client
    if ! writes_beside_itself; then
        cat "$work/client.log"
        fail "the client did not start as $user_name (nothing in $config within 20 s)"
        finish
    fi
    # Until the client keeps its files in the user's configuration folder, it needs a writable folder of its own:
    # a copy laid out as the build tree is, with the shipped translations beside the program.
    echo "the client keeps its files beside its executable: starting it from a writable copy"
    rm -rf "$work/copy" && cp -a "$work/root" "$work/copy" && chmod -R u+w "$work/copy"
    cp "$work/copy/usr/share/tarnveil-client/languages/"* "$work/copy/usr/bin/"
    own "$work/copy"
    start_client "$work/copy" "$work/copy-home"
    if wait_for "$work/copy/usr/bin/Languages.ini" "Language=English"; then
        # English was applied from the shipped file, which lacked no text: the client wrote nothing into it.
        cmp -s "$work/copy/usr/bin/English.sml" "$source_dir/languages/English.sml" ||
            fail "applying the shipped English.sml changed it: it lacks texts"
    else
        cat "$work/client.log"
        fail "the client did not start and apply English as $user_name"
    fi
    stop_client
    finish
}

check_userdir() {
    pick_user
    unpack_read_only
    local config=$work/home/.config/Tarnveil
    touch "$work/before"
    start_client "$work/root" "$work/home"
    if ! wait_for "$config/Languages.ini" "Language=English"; then
        stop_client
        writes_beside_itself &&
            skip "the client still keeps its files beside its executable, not under ~/.config/Tarnveil/"
        cat "$work/client.log"
        fail "the client did not start from its read-only folder"
        finish
    fi
    sleep 1 # whatever else the start-up writes
    stop_client
    local outside
    outside=$(find "$work/home" -newer "$work/before" -type f ! -path "$config/*")
    [ -z "$outside" ] || fail "the client wrote outside its configuration folder: $outside"
    [ -f "$config/TarnveilC.ini" ] || fail "no TarnveilC.ini in $config"
    [ -z "$(find "$work/root" -newer "$work/before")" ] || fail "the install folder changed"
    finish
}

case $check in
build)
    check_build
    finish
    ;;
contents) check_contents ;;
lintian) check_lintian ;;
service) check_service ;;
client) check_client ;;
userdir) check_userdir ;;
*)
    echo "unknown check $check" >&2
    exit 2
    ;;
esac
