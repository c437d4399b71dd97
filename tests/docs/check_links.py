#!/usr/bin/python3
"""Every relative link and picture in the README and docs/ leads somewhere: to a file of the
tree and, with #anchor, to a heading of that page (as the repository's Markdown view makes
anchors: lower case, spaces to hyphens, punctuation dropped). Usage: check_links.py SOURCE_DIR"""
import pathlib
import re
import sys

LINK = re.compile(r"!?\[[^\]]*\]\(([^)\s]+)\)")
HEADING = re.compile(r"^#+\s+(.*?)\s*$")


def anchors(page):
    found = set()
    in_code = False
    for line in page.read_text(encoding="utf-8").splitlines():
        if line.startswith("```"):
            in_code = not in_code
        match = None if in_code else HEADING.match(line)
        if match:
            text = re.sub(r"[`*_]", "", match.group(1)).lower()
            found.add(re.sub(r"[^\w\- ]", "", text).replace(" ", "-"))
    return found


def broken_links(page):
    text = re.sub(r"```.*?```", "", page.read_text(encoding="utf-8"), flags=re.S)
    for target in LINK.findall(text):
        if re.match(r"[a-z]+:", target):
            continue  # another site, mail
        path, _, anchor = target.partition("#")
        destination = (page.parent / path).resolve() if path else page
        if not destination.exists():
            yield f"{target}: no such file"
        elif anchor and destination.suffix == ".md" and anchor not in anchors(destination):
            yield f"{target}: no heading #{anchor} in {destination.name}"


def main():
    top = pathlib.Path(sys.argv[1])
    pages = [top / "README.md", *sorted((top / "docs").glob("*.md"))]
    failures = [f"{page.relative_to(top)}: {problem}" for page in pages for problem in broken_links(page)]
    print("\n".join(failures) if failures else f"{len(pages)} pages, every link leads somewhere")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
