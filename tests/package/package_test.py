#!/usr/bin/env python3
"""The packages scripts/package made in build/packages: what they hold, the fixed
times, modes and owners that let the same commit give the same bytes, checksums
that sha256sum accepts, and the programs themselves: the Linux tools run from the
unpacked archive, the Windows ones under Wine from the unpacked zip.

Usage: package_test.py CHECKOUT (WINEPREFIX names the Wine prefix to use)."""

import hashlib
import io
import os
import re
import struct
import subprocess
import sys
import tarfile
import tempfile
import time
import zipfile

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED: " + what)


root = os.path.realpath(sys.argv[1])
packages = os.path.join(root, "build", "packages")
with open(os.path.join(root, "CMakeLists.txt")) as f:
    version = re.search(r"^project\([^)]* VERSION ([0-9.]+)", f.read(), re.M).group(1)
epoch = int(subprocess.run(["git", "-C", root, "log", "-1", "--format=%ct"], check=True,
                           capture_output=True, text=True).stdout)
name = "morvu-roster-2022-2023-" + version
zip_name = name + "-windows.zip"
tar_name = name + "-linux-x86_64.tar.gz"
top = name + "-linux-x86_64"


def payload(file):
    with open(os.path.join(root, "payload", file), "rb") as f:
        return f.read()


# What each package holds: name, whether it is a program (mode 755), and the
# bytes it must have when they are known beforehand.
zip_files = [
    ("BHimport23.bat", False, payload("BHimport23.bat")),
    ("IMPBIG.EXE", True, None),
    ("InstallMorvu_Rosters.exe", True, None),
    ("README.txt", False, None),
    ("addon_installer23.bat", False, payload("addon_installer23.bat")),
    ("genbhnhl.exe", True, None),
    ("gfxpak.exe", True, None),
]
tar_files = [
    ("README.txt", False),
    ("genbhnhl", True),
    ("genbhnhl-usage.txt", False),
    ("gfxpak", True),
    ("gfxpak-usage.txt", False),
    ("impbig", True),
    ("impbig-usage.txt", False),
]
# Each tool run without arguments prints its usage text, the same on both systems.
tools = [
    # Linux name, Windows name, exit status, first line of the usage text
    ("impbig", "IMPBIG.EXE", 255, b"ImportBIG version "),
    ("genbhnhl", "genbhnhl.exe", 0, b"genbhnhl - header file generator"),
    ("gfxpak", "gfxpak.exe", 0, b"\n GFXPAK "),
]

# --- the folder and its checksums
check(sorted(os.listdir(packages)) == sorted([zip_name, tar_name, "SHA256SUMS"]),
      "build/packages holds the two packages and SHA256SUMS: %s" % sorted(os.listdir(packages)))
verified = subprocess.run(["sha256sum", "-c", "SHA256SUMS"], cwd=packages, capture_output=True, text=True)
check(verified.returncode == 0 and verified.stdout.splitlines() == [zip_name + ": OK", tar_name + ": OK"],
      "sha256sum -c SHA256SUMS verifies both packages:\n" + verified.stdout + verified.stderr)
with open(os.path.join(packages, zip_name), "rb") as f:
    zip_bytes = f.read()
with open(os.path.join(packages, tar_name), "rb") as f:
    tar_gz_bytes = f.read()

# --- the zip: its entries in a fixed order, each with the commit's time (a DOS
# time: local, to two seconds down, so the packing ran in UTC), a fixed mode and no
# extra fields (they would carry the owner and the file's own times)
commit_time = time.gmtime(epoch)
dos_time = commit_time[:5] + (commit_time.tm_sec // 2 * 2,)
archive = zipfile.ZipFile(io.BytesIO(zip_bytes))
entries = archive.infolist()
check([e.filename for e in entries] == [f for f, _, _ in zip_files],
      "zip entries in order: %s" % [e.filename for e in entries])
for entry in entries:
    program = any(f == entry.filename and p for f, p, _ in zip_files)
    check(entry.date_time == dos_time, "%s: time %s is the commit's %s" % (entry.filename, entry.date_time, dos_time))
    check(entry.extra == b"", "%s: no extra field" % entry.filename)
    check(entry.external_attr >> 16 == (0o100755 if program else 0o100644),
          "%s: mode %o" % (entry.filename, entry.external_attr >> 16))
zipped = {e.filename: archive.read(e) for e in entries}
for file, _, expected in zip_files:
    if expected is not None:
        check(zipped.get(file) == expected, file + ": the bytes of payload/" + file)

readme = zipped.get("README.txt", b"")
check(readme.startswith(b"NHL 09 MORVU ROSTER 2022-2023: installer and tools, version " + version.encode() + b"\r\n"),
      "README.txt names the version on its first line")
check(readme.endswith(b"\r\n") and readme.count(b"\n") == readme.count(b"\r\n") == readme.count(b"\r"),
      "README.txt ends every line with CR LF")
check(b"[stand-in]" not in readme and b"@" not in readme, "README.txt: no markers of its template left")
for word in [b"/SILENT", b"/DIR=", b"/LOG=", b"/UNINSTALL", b"addon_installer23.bat", b"gfxpak"]:
    check(word in readme, "README.txt tells of " + word.decode())


# --- the programs: stripped, no time of the link, nothing of the checkout's path
def pe_coff_header(data):
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        return None
    return struct.unpack_from("<HHIII", data, pe + 4)  # machine, sections, time, symbols at, count


def elf_section_names(data):
    shoff, = struct.unpack_from("<Q", data, 0x28)
    shentsize, shnum, shstrndx = struct.unpack_from("<HHH", data, 0x3A)
    sections = [struct.unpack_from("<IIQQQQ", data, shoff + i * shentsize) for i in range(shnum)]
    strings_at = sections[shstrndx][4]
    return {data[strings_at + s[0]:data.index(b"\0", strings_at + s[0])].decode() for s in sections}


tar = tarfile.open(fileobj=io.BytesIO(tar_gz_bytes), mode="r:gz")
members = tar.getmembers()
untarred = {m.name[len(top) + 1:]: tar.extractfile(m).read() for m in members if m.isfile()}
programs = [(f, zipped.get(f, b"")) for f, p, _ in zip_files if p] + [(f, untarred.get(f, b"")) for f, p in tar_files if p]
for file, data in programs:
    check(root.encode() not in data and root.encode("utf-16-le") not in data, file + ": holds no path of the checkout")
    if file.lower().endswith(".exe"):
        header = pe_coff_header(data)
        check(header is not None and header[2] == 0, file + ": no link time in the PE header")
        check(header is not None and header[3:] == (0, 0), file + ": no symbol table")
    else:
        check(data[:4] == b"\x7fELF" and ".symtab" not in elf_section_names(data), file + ": stripped")
# The installer carries the very tools and scripts of the zip.
for file in ["IMPBIG.EXE", "genbhnhl.exe", "gfxpak.exe", "BHimport23.bat", "addon_installer23.bat"]:
    check(zipped.get(file, b"\0") in zipped.get("InstallMorvu_Rosters.exe", b""),
          "InstallMorvu_Rosters.exe embeds the zip's " + file)

# --- the tar.gz: no file name or time in the gzip header; one folder, its entries
# in name order, owned by 0/0 under no names, with the commit's time and fixed modes
flags, gzip_time = tar_gz_bytes[3], struct.unpack_from("<I", tar_gz_bytes, 4)[0]
check(tar_gz_bytes[:2] == b"\x1f\x8b" and flags & 0x08 == 0 and gzip_time == 0,
      "gzip header without a file name or time (flags %#x, time %d)" % (flags, gzip_time))
check([m.name for m in members] == [top] + [top + "/" + f for f, _ in tar_files],
      "tar entries in order: %s" % [m.name for m in members])
for member in members:
    program = member.isdir() or any(top + "/" + f == member.name and p for f, p in tar_files)
    check((member.uid, member.gid, member.uname, member.gname) == (0, 0, "", ""),
          "%s: owner 0/0, no names (%s)" % (member.name, (member.uid, member.gid, member.uname, member.gname)))
    check(member.mtime == epoch, "%s: time %d is the commit's %d" % (member.name, member.mtime, epoch))
    check(member.mode == (0o755 if program else 0o644), "%s: mode %o" % (member.name, member.mode))
    check(member.isdir() or member.isfile(), member.name + ": a plain file or folder")
check(untarred.get("README.txt") == readme, "the tar's README.txt is the zip's")

# --- the tools run from the unpacked packages: the Linux ones, and the Windows ones
# under Wine, print the packaged usage text and end with their status
wine_run = os.path.join(root, "scripts", "wine-run")
with tempfile.TemporaryDirectory() as work:
    tar.extractall(work)
    archive.extractall(os.path.join(work, "windows"))
    linux = os.path.join(work, top)
    windows = os.path.join(work, "windows")
    for linux_tool, windows_tool, status, first in tools:
        usage = untarred.get(linux_tool + "-usage.txt", b"")
        check(usage.startswith(first) and usage.endswith(b"\n") and len(usage) > 40,
              "%s-usage.txt is its usage text" % linux_tool)
        ran = subprocess.run([os.path.join(linux, linux_tool)], cwd=linux, capture_output=True)
        check((ran.returncode, ran.stdout + ran.stderr) == (status, usage),
              "%s (Linux) prints its usage, status %d: %d\n%r" % (linux_tool, status, ran.returncode, ran.stdout))
        ran = subprocess.run([wine_run, windows_tool], cwd=windows, capture_output=True, stdin=subprocess.DEVNULL)
        check((ran.returncode, ran.stdout) == (status, usage),
              "%s (Wine) prints the usage text, status %d: %d\n%r\n%r"
              % (windows_tool, status, ran.returncode, ran.stdout, ran.stderr))
    # The installer, unattended with an option it does not know: it starts, logs
    # the option and ends with 1, writing nothing but its log.
    log = os.path.join(work, "install.log")
    ran = subprocess.run([wine_run, "InstallMorvu_Rosters.exe", "/SILENT", "/NOSUCHOPTION",
                          "/LOG=Z:" + log.replace("/", "\\")], cwd=windows, capture_output=True,
                         stdin=subprocess.DEVNULL)
    logged = open(log, "rb").read() if os.path.exists(log) else b""
    check(ran.returncode == 1 and b'Unknown option "/NOSUCHOPTION"' in logged,
          "InstallMorvu_Rosters.exe (Wine) refuses an unknown option: status %d, log %r" % (ran.returncode, logged))

if failures:
    print("the packages are not as they should be (above)")
    sys.exit(1)
print("the packages hold what they should")
