#!/usr/bin/python3
"""Every program the suite and the scripts run comes from a Debian package that a fresh
machine gets by installing the scripts/deps lists: a listed package, one those depend on
(Depends, Pre-Depends; not Recommends, which an apt set up without them leaves out) or one
every Debian system has (Essential or required).

What is checked, and against which lists:
- the tests of this build tree (ctest --show-only): the programs they start by path and the
  scripts they run, against the lists scripts/test installs for this configuration (the
  build folder's name); a folder of another name is held to those of every configuration;
- every shell and Python script of the source tree, against the lists scripts/test installs
  for all its configurations, and the lists the script itself names (scripts/install-deps
  GROUP, run or in a message: bench, say). A program that is not installed, where not all of
  those are, cannot be looked up: it is reported, not counted as a fault.
In a shell script a command is the first word of a simple command when it is written out
(also after exec, env, xargs, command and within sh -c / bash -c texts); shfmt parses them. In
a Python script they are the modules it imports. CMake's find_program names count too.

Usage: commands_in_listed_packages.py SOURCE_DIR BUILD_DIR CTEST
"""

import ast
import importlib.util
import json
import os
import re
import shutil
import subprocess
import sys

# Where a fresh machine's shell looks; not the PATH of whoever runs this.
SYSTEM_PATH = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"
# Commands that run the next word as a command, and their options that take a value.
WRAPPERS = {"exec": set(), "env": {"-u", "-C", "-S"}, "xargs": {"-n", "-I", "-L", "-P", "-d", "-s", "-E"},
            "command": set(), "sudo": {"-u", "-g"}, "nice": {"-n"}, "timeout": {"-s", "-k"}}


def read_lists(source):
    """scripts/test's configurations and their groups, and every group's packages."""
    script = open(os.path.join(source, "scripts/test")).read()
    table = re.search(r"declare -A needs=\((.*?)\n\)", script, re.S).group(1)
    needs = {name: groups.split() for name, groups in re.findall(r'\[([\w-]+)\]="([^"]*)"', table)}
    lists = {}
    folder = os.path.join(source, "scripts/deps")
    for group in os.listdir(folder):
        packages = set()
        for line in open(os.path.join(folder, group)):
            words = line.split("#", 1)[0].split()
            if words:
                packages.add(words[0].split(":")[0])
        lists[group] = packages
    return needs, lists


def installed_packages():
    """Every installed package: what it depends on (each alternative a set) and whether every system has it."""
    fields = "${Package}\t${db:Status-Abbrev}\t${Depends}, ${Pre-Depends}\t${Provides}\t${Essential}\t${Priority}\n"
    table = subprocess.run(["dpkg-query", "-W", "-f", fields], capture_output=True, text=True, check=True).stdout
    depends, providers, everywhere = {}, {}, set()
    for line in table.splitlines():
        name, status, needed, provides, essential, priority = line.split("\t")
        if not status.startswith("ii"):
            continue
        depends.setdefault(name, []).extend(
            {re.sub(r"[\s(:].*", "", choice.strip()) for choice in item.split("|")}
            for item in needed.split(",") if item.strip())
        for virtual in provides.split(","):
            if virtual.strip():
                providers.setdefault(re.sub(r"[\s(:].*", "", virtual.strip()), set()).add(name)
        if essential == "yes" or priority == "required":
            everywhere.add(name)
    return depends, providers, everywhere


def closure(packages, depends, providers):
    """The packages and what they pull in, through installed alternatives and virtual names."""
    seen, todo = set(), list(packages)
    while todo:
        name = todo.pop()
        for real in ({name} if name in depends else set()) | providers.get(name, set()):
            if real not in seen:
                seen.add(real)
                for choices in depends[real]:
                    todo.extend(choices)
    return seen


def owners(paths):
    """The package that installed each file, following links and the merged /usr (None: no package)."""
    candidates = {}
    for path in paths:
        names = [path, os.path.realpath(path)]
        for name in list(names):
            for a, b in (("/usr/bin/", "/bin/"), ("/usr/sbin/", "/sbin/"), ("/usr/lib/", "/lib/")):
                if name.startswith(a):
                    names.append(b + name[len(a):])
                elif name.startswith(b):
                    names.append(a + name[len(b):])
        candidates[path] = names
    every = sorted({name for names in candidates.values() for name in names})
    listing = subprocess.run(["dpkg-query", "-S", *every], capture_output=True, text=True).stdout if every else ""
    package_of = {}
    for line in listing.splitlines():
        if not line.startswith("diversion by ") and ": " in line:
            packages, name = line.split(": ", 1)
            package_of.setdefault(name, packages.split(",")[0].split(":")[0].strip())
    return {path: next((package_of[name] for name in names if name in package_of), None)
            for path, names in candidates.items()}


def shell_commands(text, functions):
    """The commands a shell text runs: (name, line), and the names of the functions it defines."""
    try:
        parsed = subprocess.run(["shfmt", "--tojson"], input=text, capture_output=True, text=True)
    except FileNotFoundError:
        raise ValueError("shfmt is not installed (scripts/install-deps tools)")
    if parsed.returncode != 0:
        raise ValueError(parsed.stderr.strip())
    found = []

    def literal(word):
        """The word's text, or None when it takes anything from a variable or a command."""
        text = ""
        for part in word.get("Parts", []):
            inner = part.get("Parts", []) if part["Type"] == "DblQuoted" else [part]
            if not all(piece["Type"] in ("Lit", "SglQuoted") for piece in inner):
                return None
            text += "".join(piece.get("Value", "") for piece in inner)
        return text

    def call(args, line):
        words = [literal(arg) for arg in args]
        i = 0
        while i < len(words) and words[i] in WRAPPERS:
            wrapper = words[i]
            if wrapper == "command" and i + 1 < len(words) and words[i + 1] in ("-v", "-V"):
                return  # only asks whether it is there
            i += 1
            while i < len(words) and words[i] is not None and (words[i].startswith("-") or "=" in words[i]):
                i += 2 if words[i] in WRAPPERS[wrapper] else 1
        if i >= len(words) or words[i] is None:
            return
        found.append((words[i], line))
        if words[i] in ("sh", "bash") and i + 2 < len(words) and words[i + 1] == "-c" and words[i + 2] is not None:
            found.extend((name, line) for name, _ in shell_commands(words[i + 2], functions))

    def walk(node):
        if isinstance(node, dict):
            if node.get("Type") == "FuncDecl":
                functions.add(node["Name"]["Value"])
            if node.get("Type") == "CallExpr" and node.get("Args"):
                call(node["Args"], node["Pos"]["Line"])
            for value in node.values():
                walk(value)
        elif isinstance(node, list):
            for value in node:
                walk(value)

    walk(json.loads(parsed.stdout))
    return found


def python_modules(path):
    """The modules a Python script imports that are not Python's own: (name, line)."""
    tree = ast.parse(open(path).read(), path)
    found = []
    for node in ast.walk(tree):
        if isinstance(node, ast.Import):
            found.extend((alias.name.split(".")[0], node.lineno) for alias in node.names)
        elif isinstance(node, ast.ImportFrom) and node.level == 0:
            found.append((node.module.split(".")[0], node.lineno))
    here = os.path.dirname(path)
    return [(name, line) for name, line in found
            if name not in sys.stdlib_module_names and not os.path.exists(os.path.join(here, name + ".py"))]


def kind(path):
    """'sh', 'py' or None for a file in the source tree."""
    if path.endswith((".sh", ".bash")):
        return "sh"
    if path.endswith(".py"):
        return "py"
    try:
        first = open(path, "rb").readline()
    except OSError:
        return None
    if first.startswith(b"#!") and (b"sh" in first.split(b"/")[-1] or b"bash" in first):
        return "sh"
    if first.startswith(b"#!") and b"python" in first:
        return "py"
    return None


def main():
    source, build, ctest = (os.path.realpath(argument) for argument in sys.argv[1:4])
    needs, lists = read_lists(source)
    configuration = os.path.basename(build)
    suite_groups = sorted({group for groups in needs.values() for group in groups if group in lists})
    here_groups = needs.get(configuration)
    if here_groups is None:
        print(f"{configuration} is no configuration of scripts/test: held to the lists of all of them")
        here_groups = suite_groups
    depends, providers, everywhere = installed_packages()
    installed_groups = {group for group, packages in lists.items() if packages <= depends.keys()}

    def allowed(groups, label):
        """The packages the groups bring, how to name them, and whether a program missing here is their fault."""
        packages = set().union(*(lists[group] for group in groups if group in lists))
        return closure(packages, depends, providers) | everywhere, label, set(groups) <= installed_groups

    allowed_here = allowed(here_groups, f"the lists of {configuration} ({' '.join(here_groups)})")
    allowed_in_suite = allowed(suite_groups, "the lists of scripts/test")

    # The source tree without build trees (any folder with a CMake cache), git's files and fuzz corpora.
    files = []
    for folder, subfolders, names in os.walk(source):
        subfolders[:] = [sub for sub in subfolders if sub not in (".git", "corpus")
                         and not os.path.exists(os.path.join(folder, sub, "CMakeCache.txt"))]
        files.extend(os.path.join(folder, name) for name in names)
    scripts = {path: kind(path) for path in files}
    scripts = {path: k for path, k in scripts.items() if k}

    # (file or program, its kind, the packages allowed for it, the test that runs it)
    uses = []
    tests = json.loads(subprocess.run([ctest, "--show-only=json-v1"], cwd=build, capture_output=True, text=True,
                                      check=True).stdout)["tests"]
    for test in tests:
        context = f"{configuration} test {test['name']}"
        for i, word in enumerate(test.get("command", [])):
            if word in scripts:
                uses.append((word, scripts[word], allowed_here, context))
            elif (os.path.isabs(word) and not word.startswith((source + "/", build + "/"))
                  and os.path.isfile(word) and os.access(word, os.X_OK) and (i == 0 or "/bin/" in word)):
                uses.append((word, "program", allowed_here, context))
    # A script run outside the suite says which lists it needs (scripts/install-deps GROUP, run
    # or in a message); those lists need not be installed here.
    for path, k in scripts.items():
        named = {group for words in re.findall(r'scripts/install-deps"?((?:[ \t]+[a-z][\w-]*)+)', open(path).read())
                 for group in words.split() if group in lists and group not in suite_groups}
        lists_for_it = allowed_in_suite if not named else allowed(
            suite_groups + sorted(named), f"the lists of scripts/test and {' '.join(sorted(named))}")
        uses.append((path, k, lists_for_it, None))

    functions = set()
    commands = []  # (name, allowed packages, where)
    for what, k, allowed, context in uses:
        place = os.path.relpath(what, source)
        suffix = f" ({context})" if context else ""
        if k == "sh":
            try:
                found = shell_commands(open(what).read(), functions)
            except ValueError as error:
                print(f"{place}: shfmt cannot parse it: {error}")
                return 1
            commands.extend((name, allowed, f"{place}:{line}{suffix}") for name, line in found)
        elif k == "py":
            commands.extend(("python3 module " + module, allowed, f"{place}:{line}{suffix}")
                            for module, line in python_modules(what))
        else:
            commands.append((what, allowed, context))
    for path in files:
        if path.endswith(("CMakeLists.txt", ".cmake")):
            text = open(path).read()
            for match in re.finditer(r"find_program\s*\(\s*\w+\s+(?:NAMES\s+)?([^)]*)\)", text):
                line = text.count("\n", 0, match.start()) + 1
                for name in match.group(1).split():
                    if name.isupper():
                        break  # the options after the names
                    commands.append((name, allowed_in_suite, f"{os.path.relpath(path, source)}:{line}"))

    names = sorted({name for name, _, _ in commands if "/" not in name and " " not in name})
    types = subprocess.run(["bash", "-c", 'for n; do printf "%s %s\\n" "$n" "$(type -t "$n")"; done', "-", *names],
                           capture_output=True, text=True, check=True).stdout.split("\n")
    shell_own = {line.split()[0] for line in types if line.endswith((" builtin", " keyword"))}
    commands = [use for use in commands if use[0] not in functions and use[0] not in shell_own]

    def where_found(name):
        if name.startswith("python3 module "):
            module = importlib.util.find_spec(name.split()[-1])
            return module.origin if module and module.origin and os.path.isabs(module.origin) else None
        if "/" not in name:
            return shutil.which(name, path=SYSTEM_PATH)
        return name if os.path.isabs(name) and os.path.exists(name) else None

    ours = {name for name, _, _ in commands if "/" in name and not os.path.isabs(name)
            and os.path.exists(os.path.join(source, name))}  # scanned as scripts of their own
    paths = {name: where_found(name) for name, _, _ in commands if name not in ours}
    package_of = owners({path for path in paths.values() if path})
    # One line per place and program; a configuration's own finding says more than the general one.
    failures, unchecked = {}, set()
    for name, (packages, lists_named, all_installed), where in commands:
        if name in ours:
            continue
        path = paths[name]
        if path is None and not all_installed:
            unchecked.add(f"{where}: {name}")
            continue
        if path is None:
            fault = f"{name} is not installed here, so no package of {lists_named} provides it"
        elif package_of[path] is None:
            fault = f"{name} ({path}) comes from no Debian package"
        elif package_of[path] not in packages:
            fault = f"{name} comes from {package_of[path]}, which {lists_named} do not install"
        else:
            continue
        place = where.split(" (")[0]
        if (place, name) not in failures or " (" in where:
            failures[place, name] = f"{where}: {fault}"
    for name, path in sorted(paths.items()):
        print(f"{name}: {package_of.get(path) if path else 'not installed'}")
    for failure in sorted(failures.values()):
        print(failure)
    for use in sorted(unchecked):
        print(f"{use}: not installed, nor are all the lists it names; not checked here")
    print(f"{len(paths)} programs and modules checked, run from {len(uses)} scripts and tests; {len(failures)} faults")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
