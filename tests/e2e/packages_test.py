#!/usr/bin/env python3
"""The .deb packages as cpack makes them from a built tree.

Usage: packages_test.py BUILD_DIR

Runs `cpack -G DEB` on the build tree into a temporary directory and checks the three packages
with dpkg-deb, without installing anything on this machine: each package's name, architecture,
dependencies and files (the server's package depends on no SDL library, no file is in two
packages, and every file `cmake --install` lays down is in one of them); the extracted server
binary loads no SDL library and runs; the server's maintainer scripts pass `sh -n` and
shellcheck and, run against stand-ins for adduser and the systemd helpers, make the user the
unit runs as and start or stop the unit only where systemd is running.
"""

import os
import re
import shutil
import signal
import subprocess
import sys
import tarfile
import tempfile

WHOLE_TEST_S = 110  # inside the 120 s ctest allows
SERVER_USER = "kestrava-server"
UNIT = "kestrava-server.service"

# Files each package must hold (paths as installed, without the leading /).
EXPECTED_FILES = {
    "kestrava": [
        "usr/bin/kestrava",
        "usr/share/applications/org.kestrava.Kestrava.desktop",
        "usr/share/metainfo/org.kestrava.Kestrava.metainfo.xml",
        "usr/share/icons/hicolor/256x256/apps/org.kestrava.Kestrava.png",
        "usr/share/icons/hicolor/scalable/apps/org.kestrava.Kestrava.svg",
        "usr/share/man/man6/kestrava.6",
        "usr/share/doc/kestrava/copyright",
    ],
    "kestrava-server": [
        "usr/bin/kestrava-server",
        "usr/share/man/man6/kestrava-server.6",
        "lib/systemd/system/" + UNIT,
        "lib/systemd/system/kestrava-server@.service",
        "usr/share/kestrava-server/haproxy/kestrava.cfg",
        "usr/share/doc/kestrava/PROTOCOL.md",
        "usr/share/doc/kestrava-server/copyright",
    ],
    "kestrava-data": [
        "usr/share/kestrava/assets/ui/background.png",
        "usr/share/kestrava/assets/cards/总部1.png",
        "usr/share/kestrava/assets/audio/bgm.ogg",
        "usr/share/kestrava/web/index.html",
        "usr/share/doc/kestrava/LICENSE",
        "usr/share/doc/kestrava-data/copyright",
    ],
}


class Failure(Exception):
    pass


def run(args, **kwargs):
    result = subprocess.run(args, capture_output=True, text=True, stdin=subprocess.DEVNULL, **kwargs)
    if result.returncode != 0:
        raise Failure("%s failed with status %d:\n%s%s" % (" ".join(args), result.returncode, result.stdout, result.stderr))
    return result.stdout


def depends_of(deb):
    """The package's Depends as a list of alternatives, each a list of package names."""
    field = run(["dpkg-deb", "-f", deb, "Depends"]).strip()
    return [[re.split(r"[\s(]", choice.strip(), maxsplit=1)[0] for choice in group.split("|")]
            for group in field.split(",") if group.strip()]


def files_of(deb):
    """The regular files and links of the package, as installed paths without the leading /."""
    tar_stream = subprocess.Popen(["dpkg-deb", "--fsys-tarfile", deb], stdout=subprocess.PIPE)
    with tarfile.open(fileobj=tar_stream.stdout, mode="r|") as archive:
        names = [os.path.normpath(member.name) for member in archive if not member.isdir()]
    if tar_stream.wait() != 0:
        raise Failure("dpkg-deb --fsys-tarfile %s failed" % deb)
    return names


def check_packages(build, out, version):
    debs = sorted(name for name in os.listdir(out) if name.endswith(".deb"))
    packages = {}
    for deb in debs:
        path = os.path.join(out, deb)
        packages[run(["dpkg-deb", "-f", path, "Package"]).strip()] = path
    if sorted(packages) != sorted(EXPECTED_FILES):
        raise Failure("cpack made %s, not the packages %s" % (debs, sorted(EXPECTED_FILES)))

    arch = run(["dpkg", "--print-architecture"]).strip()
    for name, path in packages.items():
        want = "all" if name == "kestrava-data" else arch
        got = run(["dpkg-deb", "-f", path, "Architecture"]).strip()
        if got != want:
            raise Failure("%s is for architecture %s, not %s" % (name, got, want))

    data_dep = "kestrava-data (= %s)" % version
    for name in ("kestrava", "kestrava-server"):
        if data_dep not in run(["dpkg-deb", "-f", packages[name], "Depends"]):
            raise Failure("%s does not depend on %s" % (name, data_dep))
    game_deps = depends_of(packages["kestrava"])
    server_deps = depends_of(packages["kestrava-server"])
    # The game's own SDL dependencies show that dpkg-shlibdeps ran, so the server's lack of them means something.
    if not any(choice.startswith("libsdl2") for group in game_deps for choice in group):
        raise Failure("the game's package depends on no SDL library: %s" % game_deps)
    if ["fonts-wqy-microhei", "fonts-noto-cjk"] not in game_deps:
        raise Failure("the game's package does not depend on a font that covers Chinese: %s" % game_deps)
    sdl = [choice for group in server_deps for choice in group if "sdl" in choice.lower()]
    if sdl:
        raise Failure("the server's package depends on %s" % sdl)
    # The PostgreSQL store is the server's alone: libpq for the server, none for the game.
    if not any(choice.startswith("libpq5") for group in server_deps for choice in group):
        raise Failure("the server's package does not depend on libpq5: %s" % server_deps)
    if any(choice.startswith("libpq") for group in game_deps for choice in group):
        raise Failure("the game's package depends on libpq: %s" % game_deps)
    if ["adduser"] not in server_deps:
        raise Failure("the server's package makes its user with adduser but does not depend on it: %s" % server_deps)

    owners = {}
    for name, path in packages.items():
        for file in files_of(path):
            owners.setdefault(file, []).append(name)
        missing = [file for file in EXPECTED_FILES[name] if name not in owners.get(file, [])]
        if missing:
            raise Failure("%s lacks %s" % (name, ", ".join(missing)))
    shared = {file: names for file, names in owners.items() if len(names) > 1}
    if shared:
        raise Failure("files in more than one package: %s" % shared)

    # Every file of a full install is packaged: an install rule without a component would
    # otherwise silently fall out of every package.
    prefix = os.path.join(out, "installed")
    run(["cmake", "--install", build, "--prefix", prefix])
    left_out = []
    for root, _, files in os.walk(prefix):
        for file in files:
            relative = os.path.relpath(os.path.join(root, file), prefix)
            in_package = relative if relative.startswith("lib/systemd/") else os.path.join("usr", relative)
            if in_package not in owners:
                left_out.append(relative)
    if left_out:
        raise Failure("installed but in no package: %s" % ", ".join(sorted(left_out)))
    return packages


def check_server_binary(server_deb, out, version):
    root = os.path.join(out, "server-root")
    run(["dpkg-deb", "-x", server_deb, root])
    binary = os.path.join(root, "usr/bin/kestrava-server")
    sdl = [line.strip() for line in run(["ldd", binary]).splitlines() if "sdl" in line.lower()]
    if sdl:
        raise Failure("the packaged server loads %s" % sdl)
    printed = run([binary, "--version"], timeout=20).strip()
    if printed != "kestrava-server %s" % version:
        raise Failure("the packaged server's --version printed %r" % printed)
    with open(os.path.join(root, "lib/systemd/system", UNIT), encoding="utf-8") as unit_file:
        settings = [line.strip() for line in unit_file if "=" in line and not line.startswith("#")]
    if "User=%s" % SERVER_USER not in settings or "DynamicUser=yes" in settings:
        users = [line for line in settings if line.startswith(("User=", "DynamicUser="))]
        raise Failure("the packaged unit does not run as the user %s: %s" % (SERVER_USER, users))


STUB = """#!/bin/sh
echo "${0##*/} $*" >>"$CALLS"
case "${0##*/}" in
getent) case " $KNOWN " in *" $1:$2 "*) exit 0 ;; esac; exit 2 ;;
esac
exit 0
"""


def run_script(script, args, known, stubs, calls):
    if os.path.exists(calls):
        os.remove(calls)
    env = {"PATH": stubs, "CALLS": calls, "KNOWN": " ".join(known)}
    result = subprocess.run(["/bin/sh", script] + args, capture_output=True, text=True, env=env, timeout=20)
    if result.returncode != 0:
        raise Failure("%s %s ended with status %d: %s"
                      % (os.path.basename(script), " ".join(args), result.returncode, result.stderr))
    if not os.path.exists(calls):
        return []
    with open(calls, encoding="utf-8") as log:
        return log.read().splitlines()


def check_maintainer_scripts(server_deb, out):
    control = os.path.join(out, "server-control")
    run(["dpkg-deb", "-e", server_deb, control])
    scripts = {name: os.path.join(control, name) for name in ("postinst", "prerm", "postrm")}
    for name, path in scripts.items():
        if not os.path.isfile(path) or not os.access(path, os.X_OK):
            raise Failure("the server's package has no executable %s" % name)
        run(["sh", "-n", path])
        run(["shellcheck", "--shell=sh", path])
        # The scripts run below against stand-ins found on PATH; one that named a program by
        # its full path would reach the real one and change this machine.
        with open(path, encoding="utf-8") as text:
            body = text.read().split("\n", 1)[1]
        if re.search(r"(^|[\s;|&(])/(usr/)?s?bin/", body, re.MULTILINE):
            raise Failure("%s names a program by its full path, so it cannot be run here safely" % name)

    stubs = os.path.join(out, "stubs")
    os.mkdir(stubs)
    for program in ("getent", "adduser", "deb-systemd-helper", "deb-systemd-invoke", "systemctl"):
        with open(os.path.join(stubs, program), "w", encoding="utf-8") as stub:
            stub.write(STUB)
        os.chmod(os.path.join(stubs, program), 0o755)
    calls = os.path.join(out, "calls")

    # Unwanted calls are whole words of a call ("start" is not in "restart").
    # Where systemd runs, the unit is started, restarted or stopped; elsewhere (a chroot, a
    # container, this test's usual machine) nothing may try to.
    systemd = os.path.isdir("/run/systemd/system")
    home = "--no-create-home --home /var/lib/%s --quiet %s" % (SERVER_USER, SERVER_USER)
    new_user = "adduser --system --group " + home
    in_group = "adduser --system --ingroup %s %s" % (SERVER_USER, home)
    both = ["passwd:" + SERVER_USER, "group:" + SERVER_USER]
    cases = [
        # script, arguments, user database, calls that must be made, calls that must not
        ("postinst", ["configure"], [], [new_user, "deb-systemd-helper enable " + UNIT]
         + (["deb-systemd-invoke start " + UNIT] if systemd else []), ["restart"]),
        ("postinst", ["configure"], ["group:" + SERVER_USER], [in_group], ["--group"]),
        ("postinst", ["configure", "1.0.0"], both, ["deb-systemd-invoke restart " + UNIT] if systemd else [],
         ["adduser", "start " + UNIT]),
        ("prerm", ["remove"], both, ["deb-systemd-invoke stop " + UNIT] if systemd else [], []),
        ("prerm", ["upgrade", "1.0.0"], both, [], ["stop"]),
        ("postrm", ["remove"], both, ["deb-systemd-helper mask " + UNIT], ["purge"]),
        ("postrm", ["purge"], both, ["deb-systemd-helper purge " + UNIT, "deb-systemd-helper unmask " + UNIT], []),
    ]
    for script, args, known, wanted, unwanted in cases:
        made = run_script(scripts[script], args, known, stubs, calls)
        if not systemd:
            unwanted = unwanted + ["deb-systemd-invoke", "systemctl"]
        what = "%s %s (%s)" % (script, " ".join(args), ", ".join(known) or "no user, no group")
        missing = [call for call in wanted if call not in made]
        wrong = [call for call in made if any((" %s " % words) in (" %s " % call) for words in unwanted)]
        if missing or wrong:
            raise Failure("%s: %s%s; it ran %s" % (what, "did not run %s " % missing if missing else "",
                                                   "ran %s" % wrong if wrong else "", made))
    print("packages_test: maintainer scripts checked %s systemd running" % ("with" if systemd else "without"))


def check(build):
    for program in ("cpack", "dpkg-deb", "dpkg-shlibdeps", "file", "ldd", "shellcheck"):
        if shutil.which(program) is None:
            raise Failure("missing program: %s (bash scripts/install-deps.sh --test installs it)" % program)
    with open(os.path.join(build, "CPackConfig.cmake"), encoding="utf-8") as config:
        version = re.search(r'set\(CPACK_PACKAGE_VERSION "([^"]+)"\)', config.read()).group(1)
    with tempfile.TemporaryDirectory(prefix="kestrava-packages-") as out:
        # The packages are made from the built tree (cpack's preinstall step builds nothing then).
        run(["cpack", "-G", "DEB", "--config", os.path.join(build, "CPackConfig.cmake"), "-B", out], cwd=build)
        packages = check_packages(build, out, version)
        check_server_binary(packages["kestrava-server"], out, version)
        check_maintainer_scripts(packages["kestrava-server"], out)
    print("packages_test: kestrava, kestrava-server and kestrava-data hold what they should")
    return 0


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("terminated"))  # leaves no temporary directory behind

    def overdue(*_):
        raise Failure("the test ran longer than %d s" % WHOLE_TEST_S)

    signal.signal(signal.SIGALRM, overdue)
    signal.alarm(WHOLE_TEST_S)
    try:
        return check(os.path.abspath(sys.argv[1]))
    except Failure as failure:
        print("packages_test: FAIL: %s" % failure, file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main())
