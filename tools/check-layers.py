#!/usr/bin/env python3
"""Checks every #include of every C++ file against the layer rules (LAYERS at the top).

Usage: check-layers.py SOURCE_DIR [RULES_FILE]
Prints one line per include that crosses the rules, and exits 1 when there is any.
"""
import re
import sys
from pathlib import Path

LIBRARIES = {
    "Qt": [r"<Q[A-Za-z0-9]*>", r"<Qt[A-Za-z0-9]*/.*>", r'"ui_[^"/]*\.h"', r'"[^"/]*\.moc"'],
    "GoogleTest": [r"<gtest/.*>", r"<gmock/.*>"],
    "CLI11": [r"<CLI/.*>"],
    "libusb": [r"<libusb[^>]*>"],
    "libpng": [r"<png\.h>"],
}
SOURCE_SUFFIXES = {".cpp", ".cc", ".h", ".hpp"}
SKIPPED_FOLDERS = {"build", ".git"}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"][^>"]+[>"])')


def read_rules(path):
    rules = {}
    for number, line in enumerate(path.read_text().splitlines(), 1):
        line = line.split("#", 1)[0].strip()
        if not line:
            continue
        folder, sep, allowed = line.partition(":")
        if not sep or not folder.strip():
            sys.exit(f"{path}:{number}: expected 'FOLDER: NAMES', got '{line}'")
        rules[folder.strip()] = set(allowed.split())
    for folder, allowed in rules.items():
        for name in allowed:
            if name not in rules and name not in LIBRARIES:
                sys.exit(f"{path}: {folder}: '{name}' is neither a folder with a line nor a library")
    return rules


def folder_of(relative, rules):
    """The rule folder a path belongs to: its longest folder with a line of its own."""
    parts = relative.split("/")
    for length in range(len(parts) - 1, 0, -1):
        candidate = "/".join(parts[:length])
        if candidate in rules:
            return candidate
    return None


def library_of(spelling):
    for library, patterns in LIBRARIES.items():
        if any(re.fullmatch(pattern, spelling) for pattern in patterns):
            return library
    return None


def check(source_dir, rules):
    problems = []
    top_folders = {name.split("/")[0] for name in rules}
    for path in sorted(source_dir.rglob("*")):
        relative = path.relative_to(source_dir)
        if relative.parts[0] in SKIPPED_FOLDERS or path.suffix not in SOURCE_SUFFIXES:
            continue
        if not path.is_file():
            continue
        name = relative.as_posix()
        folder = folder_of(name, rules)
        if folder is None:
            problems.append(f"{name}: its folder has no line in LAYERS")
            continue
        allowed = rules[folder] | {folder}
        text = path.read_text(errors="replace")
        for number, line in enumerate(text.splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            spelling = match.group(1)
            library = library_of(spelling)
            if library is not None:
                if library not in allowed:
                    problems.append(f"{name}:{number}: includes {spelling} ({library}), "
                                    f"which {folder}/ may not include")
                continue
            if spelling.startswith("<"):
                continue  # a system header
            target = spelling[1:-1]
            if "/" not in target:
                continue  # beside the file itself
            if target.split("/")[0] not in top_folders:
                problems.append(f"{name}:{number}: includes {spelling}, which is in no folder "
                                f"of LAYERS")
                continue
            target_folder = folder_of(target, rules)
            if target_folder not in allowed:
                problems.append(f"{name}:{number}: includes {spelling} ({target_folder}/), "
                                f"which {folder}/ may not include")
    return problems


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    source_dir = Path(sys.argv[1])
    rules_file = Path(sys.argv[2]) if len(sys.argv) == 3 else source_dir / "LAYERS"
    rules = read_rules(rules_file)
    problems = check(source_dir, rules)
    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} include(s) across the layers; the rules are in {rules_file}")
        return 1
    print(f"every include follows {rules_file}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
