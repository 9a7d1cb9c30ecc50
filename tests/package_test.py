#!/usr/bin/env python3
"""The Debian package, built by CPack from the build folder into a temporary
folder and looked at from outside: its fields, its exact file list with
owners and modes, both programs run from the package unpacked with
dpkg-deb -x (the machine's own packages are never touched), the man pages'
version, the docs, and lintian's verdict where lintian is installed.

Where dpkg-deb or dpkg-shlibdeps is missing the test says so and exits 77,
which CTest counts as skipped.

`make install`'s layout is checked first, staged with DESTDIR: the same
files under /usr/local, zsh's completion in site-functions.

usage: package_test.py CMAKE CPACK BUILD_DIR SOURCE_DIR VERSION
"""

import argparse
import gzip
import os
import shutil
import subprocess
import sys
import tempfile

SKIP = 77

# Every file of the package, with its mode; folders are checked apart.
EXPECTED_FILES = {
    "./usr/bin/veldix": "-rwxr-xr-x",
    "./usr/bin/veldix-show": "-rwxr-xr-x",
    "./usr/share/man/man1/veldix.1.gz": "-rw-r--r--",
    "./usr/share/man/man1/veldix-show.1.gz": "-rw-r--r--",
    "./usr/share/bash-completion/completions/veldix": "-rw-r--r--",
    "./usr/share/bash-completion/completions/veldix-show": "-rw-r--r--",
    "./usr/share/zsh/vendor-completions/_veldix": "-rw-r--r--",
    "./usr/share/doc/veldix/README.md.gz": "-rw-r--r--",
    "./usr/share/doc/veldix/changelog.gz": "-rw-r--r--",
    "./usr/share/doc/veldix/copyright": "-rw-r--r--",
}


class Failure(Exception):
    pass


def run(argv, **kwargs):
    done = subprocess.run(argv, capture_output=True, encoding="utf-8", errors="replace",
                          **kwargs)
    if done.returncode != 0:
        raise Failure("%s ended with %d:\n%s%s" % (" ".join(argv), done.returncode,
                                                   done.stdout, done.stderr))
    return done.stdout


def expect(condition, message):
    if not condition:
        raise Failure(message)


def build_package(cpack, build, out):
    run([cpack, "-G", "DEB", "--config", os.path.join(build, "CPackConfig.cmake"),
         "-B", out])
    arch = run(["dpkg", "--print-architecture"]).strip()
    return arch


def check_fields(deb, version, arch):
    fields = {}
    for line in run(["dpkg-deb", "-f", deb]).splitlines():
        if line[:1] not in (" ", "") and ":" in line:
            name, value = line.split(":", 1)
            fields[name] = value.strip()
    expect(fields.get("Package") == "veldix", "Package: %r" % fields.get("Package"))
    expect(fields.get("Version") == version, "Version: %r" % fields.get("Version"))
    expect(fields.get("Architecture") == arch, "Architecture: %r" % fields.get("Architecture"))
    depends = fields.get("Depends", "")
    expect("libc6" in depends, "Depends, from dpkg-shlibdeps, lacks libc6: %r" % depends)


def check_contents(deb):
    files = {}
    folders = set()
    for line in run(["dpkg-deb", "-c", deb]).splitlines():
        parts = line.split(None, 5)
        mode, owner, path = parts[0], parts[1], parts[5]
        expect(owner == "root/root", "%s is owned by %s" % (path, owner))
        if mode.startswith("d"):
            expect(mode == "drwxr-xr-x", "folder %s has mode %s" % (path, mode))
            folders.add(path.rstrip("/"))
        else:
            files[path] = mode
    expect(files == EXPECTED_FILES, "files: %r" % sorted(files.items()))
    # Every folder leads to a file of the package: none is left empty.
    for folder in folders:
        expect(any(f.startswith(folder + "/") for f in files), "empty folder %s" % folder)


def check_unpacked(root, source, version, work):
    usr = os.path.join(root, "usr")
    veldix = os.path.join(usr, "bin", "veldix")
    show = os.path.join(usr, "bin", "veldix-show")
    expect(run([veldix, "--version"]) == "veldix %s\n" % version, "veldix --version")
    expect(run([show, "--version"]) == "veldix-show %s\n" % version, "veldix-show --version")

    # Both programs at work: compile the sample, look a topic up.
    shutil.copy(os.path.join(source, "examples", "INTERRUP.LST"), work)
    compiled = run([veldix], cwd=work, stdin=subprocess.DEVNULL)
    expect(compiled.endswith("done.\n"), "the packaged veldix did not finish:\n" + compiled)
    shown = run([show, "--brief", "21/44/01"], cwd=work)
    expect(shown.startswith("21/44/01 "), "the packaged veldix-show: %r" % shown)

    # The man pages: the source with the version in the header line.
    for page in ("veldix.1", "veldix-show.1"):
        with gzip.open(os.path.join(usr, "share", "man", "man1", page + ".gz"), "rt", encoding="utf-8") as f:
            installed = f.read().split("\n", 1)
        with open(os.path.join(source, "man", page), encoding="utf-8") as f:
            original = f.read().split("\n", 1)
        header = original[0].split(" ")
        want = " ".join(header[:4]) + ' "veldix %s" "User Commands"' % version
        expect(installed[0] == want, "%s header: %r, not %r" % (page, installed[0], want))
        expect(installed[1] == original[1], "%s differs from its source" % page)

    doc = os.path.join(usr, "share", "doc", "veldix")
    with gzip.open(os.path.join(doc, "README.md.gz"), "rb") as f, \
            open(os.path.join(source, "README.md"), "rb") as g:
        expect(f.read() == g.read(), "README.md.gz is not the README")
    with gzip.open(os.path.join(doc, "changelog.gz"), "rt", encoding="utf-8") as f:
        first = f.readline()
    expect(first.startswith("veldix (%s) " % version), "changelog: %r" % first)
    with open(os.path.join(doc, "copyright"), encoding="utf-8") as f:
        copyright = f.read()
    with open(os.path.join(source, "LICENSE"), encoding="utf-8") as f:
        licence = f.read()
    expect("Copyright: 2026 the veldix authors" in copyright, "copyright holder")
    expect("Copyright (c) 2026 the veldix authors" in licence, "LICENSE holder")
    # The licence's text, as the copyright file indents it.
    terms = licence[licence.index("Permission"):].rstrip("\n").split("\n")
    indented = "\n".join(" " + (line if line else ".") for line in terms)
    expect(indented in copyright, "the copyright file does not hold LICENSE's terms")

    completion = os.path.join(source, "packaging", "completion")
    for installed, original in (
            ("bash-completion/completions/veldix", "veldix.bash"),
            ("bash-completion/completions/veldix-show", "veldix.bash"),
            ("zsh/vendor-completions/_veldix", "_veldix")):
        with open(os.path.join(usr, "share", installed), "rb") as f, \
                open(os.path.join(completion, original), "rb") as g:
            expect(f.read() == g.read(), "%s is not %s" % (installed, original))


def check_install(cmake, build, work):
    staged = os.path.join(work, "staged")
    run([cmake, "--install", build, "--prefix", "/usr/local"],
        env=dict(os.environ, DESTDIR=staged))
    found = set()
    for folder, _, names in os.walk(staged):
        for name in names:
            found.add("." + os.path.join(folder, name)[len(staged):])
    want = set(path.replace("./usr/", "./usr/local/", 1).replace(
        "vendor-completions", "site-functions") for path in EXPECTED_FILES)
    expect(found == want, "make install: %r" % sorted(found))


def lint(deb):
    lintian = shutil.which("lintian")
    if lintian is None:
        print("lintian is not installed: the package was not linted")
        return
    done = subprocess.run([lintian, "--fail-on", "error", deb], capture_output=True,
                          encoding="utf-8", errors="replace")
    print(done.stdout, end="")
    expect(done.returncode == 0, "lintian reports errors:\n%s%s" % (done.stdout, done.stderr))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("cmake")
    parser.add_argument("cpack")
    parser.add_argument("build")
    parser.add_argument("source")
    parser.add_argument("version")
    args = parser.parse_args()
    with tempfile.TemporaryDirectory(prefix="package_test.") as work:
        check_install(args.cmake, os.path.abspath(args.build), work)
        for tool, package in (("dpkg-deb", "dpkg"), ("dpkg-shlibdeps", "dpkg-dev")):
            if shutil.which(tool) is None:
                print("SKIPPED: %s is missing (install the %s package); make install's "
                      "files are in place" % (tool, package))
                return SKIP
        out = os.path.join(work, "out")
        arch = build_package(args.cpack, os.path.abspath(args.build), out)
        deb = os.path.join(out, "veldix_%s_%s.deb" % (args.version, arch))
        expect(os.path.isfile(deb), "no %s among %r" % (deb, os.listdir(out)))
        check_fields(deb, args.version, arch)
        check_contents(deb)
        root = os.path.join(work, "root")
        run(["dpkg-deb", "-x", deb, root])
        scratch = os.path.join(work, "scratch")
        os.mkdir(scratch)
        check_unpacked(root, os.path.abspath(args.source), args.version, scratch)
        lint(deb)
    print("ok: veldix_%s_%s.deb holds and runs what it should" % (args.version, arch))
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Failure as e:
        print("FAILED: %s" % e)
        sys.exit(1)
