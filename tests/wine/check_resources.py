#!/usr/bin/env python3
"""Reads what a Windows executable carries, from its PE resource directory, and checks it as the
system would find it: the manifest (RT_MANIFEST 1, well-formed XML asking for per-monitor
resolution awareness, the version 6 common controls, the supported systems, no elevation), the
version information (RT_VERSION 1, well-formed, from the project's version), the window
definitions and the icon group; and that it imports none of the resolution functions of newer
systems, which would stop it from starting on Windows 7 (they are looked up at run time).
Works for both architectures; needs nothing but Python.

    check_resources.py --version 0.1 relaytap.exe...
"""
import argparse
import struct
import sys
import xml.etree.ElementTree as ET

RT_ICON_GROUP, RT_RCDATA, RT_VERSION, RT_MANIFEST = 14, 10, 16, 24
MACHINES = {0x14C: "i686", 0x8664: "x86_64"}

ASM_V1 = "{urn:schemas-microsoft-com:asm.v1}"
ASM_V3 = "{urn:schemas-microsoft-com:asm.v3}"
COMPAT = "{urn:schemas-microsoft-com:compatibility.v1}"
WS2005 = "{http://schemas.microsoft.com/SMI/2005/WindowsSettings}"
WS2016 = "{http://schemas.microsoft.com/SMI/2016/WindowsSettings}"
SUPPORTED_OS = {
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  # 7
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  # 8
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  # 8.1
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  # 10 and 11
}


# Windows 8.1 and 10 only: a program that imports one does not start on Windows 7.
NEWER_ONLY = {
    "GetDpiForWindow", "GetDpiForSystem", "AdjustWindowRectExForDpi", "GetSystemMetricsForDpi",
    "SetThreadDpiAwarenessContext", "SetProcessDpiAwarenessContext", "GetDpiForMonitor",
    "EnableNonClientDpiScaling", "SystemParametersInfoForDpi", "OpenThemeDataForDpi",
}


class Malformed(Exception):
    pass


def u16(b, o):
    if o + 2 > len(b):
        raise Malformed(f"truncated at {o}")
    return struct.unpack_from("<H", b, o)[0]


def u32(b, o):
    if o + 4 > len(b):
        raise Malformed(f"truncated at {o}")
    return struct.unpack_from("<I", b, o)[0]


def resources(data):
    """The machine, {(type, name): [bytes per language]} (ids are ints, names upper-case
    strings) and the names of the imported functions."""
    if data[:2] != b"MZ":
        raise Malformed("no MZ header")
    pe = u32(data, 0x3C)
    if data[pe:pe + 4] != b"PE\0\0":
        raise Malformed("no PE signature")
    machine = u16(data, pe + 4)
    sections, optional_size = u16(data, pe + 6), u16(data, pe + 20)
    optional = pe + 24
    magic = u16(data, optional)
    directories = optional + {0x10B: 96, 0x20B: 112}.get(magic, -1 - optional)
    if directories < 0:
        raise Malformed(f"unknown optional header {magic:#x}")
    rsrc_rva, rsrc_size = u32(data, directories + 16), u32(data, directories + 20)
    table = optional + optional_size
    spans = []
    for i in range(sections):
        s = table + 40 * i
        vsize, va, raw_size, raw = (u32(data, s + 8), u32(data, s + 12), u32(data, s + 16),
                                    u32(data, s + 20))
        spans.append((va, max(vsize, raw_size), raw))

    def offset(rva, size):
        for va, length, raw in spans:
            if va <= rva and rva + size <= va + length:
                return raw + rva - va
        raise Malformed(f"RVA {rva:#x}+{size} lies in no section")

    imports = set()
    import_rva = u32(data, directories + 8)
    wide = magic == 0x20B
    while import_rva:
        d = offset(import_rva, 20)
        thunks = u32(data, d) or u32(data, d + 16)
        if not thunks:
            break
        t = offset(thunks, 4)
        while True:
            entry = struct.unpack_from("<Q" if wide else "<I", data, t)[0]
            if not entry:
                break
            if not entry >> (63 if wide else 31):  # by name, not by ordinal
                n = offset(entry + 2, 1)
                imports.add(data[n:data.index(b"\0", n)].decode("ascii"))
            t += 8 if wide else 4
        import_rva += 20

    if not rsrc_rva:
        return machine, {}, imports
    base = offset(rsrc_rva, rsrc_size)
    found = {}

    def name_of(entry_name):
        if entry_name & 0x80000000:
            o = base + (entry_name & 0x7FFFFFFF)
            n = u16(data, o)
            return data[o + 2:o + 2 + 2 * n].decode("utf-16-le").upper()
        return entry_name

    def walk(directory, path, depth):
        if depth > 3:
            raise Malformed("resource tree deeper than type/name/language")
        o = base + directory
        count = u16(data, o + 12) + u16(data, o + 14)
        for i in range(count):
            e = o + 16 + 8 * i
            key, target = name_of(u32(data, e)), u32(data, e + 4)
            if target & 0x80000000:
                walk(target & 0x7FFFFFFF, path + [key], depth + 1)
            else:
                leaf = base + target
                rva, size = u32(data, leaf), u32(data, leaf + 4)
                start = offset(rva, size)
                found.setdefault((path[0], path[1]), []).append(data[start:start + size])

    walk(0, [], 1)
    return machine, found, imports


def version_block(b, o, end):
    """One node of VS_VERSIONINFO: (key, value bytes, wType, children, next offset)."""
    length, value_length, kind = u16(b, o), u16(b, o + 2), u16(b, o + 4)
    if length < 6 or o + length > end:
        raise Malformed(f"block at {o} of length {length} overruns its parent (ends {end})")
    k = o + 6
    key_end = k
    while u16(b, key_end) != 0:
        key_end += 2
    key = b[k:key_end].decode("utf-16-le")
    v = (key_end + 2 + 3) & ~3
    value_size = value_length * 2 if kind == 1 else value_length
    value = b[v:v + value_size]
    children = []
    c = (v + value_size + 3) & ~3
    while c < o + length:
        child = version_block(b, c, o + length)
        children.append(child)
        c = (child[4] + 3) & ~3
    return key, value, kind, children, o + length


def check_version(blob, version, exe_name):
    problems = []
    key, value, _, children, _ = version_block(blob, 0, len(blob))
    if key != "VS_VERSION_INFO":
        return [f"version resource key is {key!r}"]
    if len(value) != 52 or u32(value, 0) != 0xFEEF04BD:
        return ["no VS_FIXEDFILEINFO in the version resource"]
    parts = [int(p) for p in version.split(".")] + [0] * 4
    want = ((parts[0] << 16) | parts[1], (parts[2] << 16) | parts[3])
    for label, at in (("file", 8), ("product", 16)):
        got = (u32(value, at), u32(value, at + 4))
        if got != want:
            problems.append(f"fixed {label} version {got} is not {version}")
    strings = {}
    for child in children:
        if child[0] == "StringFileInfo":
            for table in child[3]:
                for s in table[3]:
                    strings[s[0]] = s[1].decode("utf-16-le").rstrip("\0")
    expected = {
        "ProductName": "relaytap",
        "FileVersion": version,
        "ProductVersion": version,
        "OriginalFilename": exe_name,
        "CompanyName": "the relaytap authors",
    }
    for name, text in expected.items():
        if strings.get(name) != text:
            problems.append(f"version string {name} is {strings.get(name)!r}, not {text!r}")
    if not strings.get("FileDescription"):
        problems.append("no FileDescription")
    if "MIT" not in strings.get("LegalCopyright", ""):
        problems.append(f"LegalCopyright {strings.get('LegalCopyright')!r} names no licence")
    if not any(c[0] == "VarFileInfo" for c in children):
        problems.append("no VarFileInfo (translation)")
    return problems


def check_manifest(blob):
    try:
        root = ET.fromstring(blob)
    except ET.ParseError as e:
        return [f"manifest is not well-formed XML: {e}"]
    problems = []
    if root.tag != ASM_V1 + "assembly":
        problems.append(f"manifest root is {root.tag}")
    controls = [a for a in root.iter(ASM_V1 + "assemblyIdentity")
                if a.get("name") == "Microsoft.Windows.Common-Controls"]
    if not controls or controls[0].get("version") != "6.0.0.0" or \
            controls[0].get("publicKeyToken") != "6595b64144ccf1df":
        problems.append("no dependency on the common controls 6.0.0.0")
    levels = [e.get("level") for e in root.iter(ASM_V3 + "requestedExecutionLevel")]
    if levels != ["asInvoker"]:
        problems.append(f"requestedExecutionLevel is {levels}, not asInvoker")
    systems = {e.get("Id") for e in root.iter(COMPAT + "supportedOS")}
    if systems != SUPPORTED_OS:
        problems.append(f"supportedOS {sorted(systems)} are not Windows 7 to 11")
    awareness = [e.text for e in root.iter(WS2016 + "dpiAwareness")]
    if awareness != ["PerMonitorV2, PerMonitor"]:
        problems.append(f"dpiAwareness is {awareness}")
    aware = [e.text for e in root.iter(WS2005 + "dpiAware")]
    if aware != ["true/pm"]:
        problems.append(f"dpiAware is {aware}")
    return problems


def check(path, version):
    with open(path, "rb") as f:
        data = f.read()
    machine, found, imports = resources(data)
    problems = []
    for name in sorted(imports & NEWER_ONLY):
        problems.append(f"imports {name}, which Windows 7 lacks: look it up at run time")
    if machine not in MACHINES:
        problems.append(f"machine {machine:#x} is neither i686 nor x86_64")
    manifests = found.get((RT_MANIFEST, 1), [])
    if len(manifests) != 1:
        problems.append(f"{len(manifests)} manifests with id 1, not one")
    else:
        problems += check_manifest(manifests[0])
    versions = found.get((RT_VERSION, 1), [])
    if len(versions) != 1:
        problems.append(f"{len(versions)} version resources with id 1, not one")
    else:
        problems += check_version(versions[0], version, path.rsplit("/", 1)[-1])
    for form in ("TFORM1", "TFORM2"):
        blobs = found.get((RT_RCDATA, form), [])
        if len(blobs) != 1 or not blobs[0].startswith(b"TPF0"):
            problems.append(f"no window definition {form}")
    if (RT_ICON_GROUP, "MAINICON") not in found:
        problems.append("no icon group MAINICON")
    return MACHINES.get(machine, "?"), problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--version", required=True)
    parser.add_argument("programs", nargs="+")
    args = parser.parse_args()
    failed = False
    for path in args.programs:
        try:
            arch, problems = check(path, args.version)
        except (OSError, Malformed, UnicodeDecodeError) as e:
            arch, problems = "?", [f"unreadable: {e}"]
        for p in problems:
            print(f"{path}: {p}")
        if problems:
            failed = True
        else:
            print(f"{path}: {arch}: manifest, version {args.version}, definitions and icon")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
