#!/usr/bin/env python3
"""Checks the relative links of the documentation pages.

    python3 tests/docs/check_links.py ROOT
    python3 tests/docs/check_links.py --self-test

ROOT is a folder holding README.md and doc/*.md: the source tree, or the
documentation folder as the package installs it. Every link of these pages
that is not a web address ([text](target), ![alt](picture), [text]: target)
must lead to a file or folder that exists, relative to the page, and its
#anchor, if any, to a heading of the Markdown page it leads to, named as a
Git web page names headings: lower case, punctuation dropped, blanks made
hyphens, a repeated name numbered -1, -2, ... Links inside code are text,
not links. Each broken link is printed with its page and line; the exit
status is 1 when there is one, 2 when there are no pages.

--self-test runs the checker on pages of its own, good and broken, and fails
unless it passes the good ones and names every broken link.
"""

import os
import re
import sys
import tempfile

INLINE = re.compile(r"!?\[(?:[^\[\]]|\[[^\[\]]*\])*\]\(\s*<?([^)\s>]*)>?(?:\s+\"[^\"]*\")?\s*\)")
REFERENCE = re.compile(r"^ {0,3}\[[^\]]+\]:\s*<?(\S+?)>?(?:\s+.*)?$")
HEADING = re.compile(r"^ {0,3}(#{1,6})\s+(.*?)\s*#*\s*$")
FENCE = re.compile(r"^ {0,3}(```|~~~)")
EXTERNAL = re.compile(r"^[a-zA-Z][a-zA-Z0-9+.-]*:")


def prose(text):
    """The text with fenced code and inline code spans (which may run over
    several lines) blanked out, line breaks kept."""
    kept = []
    fenced = None
    for line in text.split("\n"):
        marker = FENCE.match(line)
        if marker:
            if fenced is None:
                fenced = marker.group(1)
            elif marker.group(1) == fenced:
                fenced = None
            kept.append("")
            continue
        kept.append(line if fenced is None else "")
    return re.sub(r"(`+)(?:(?!\1)[^`]|(?!\1)`)+?\1",
                  lambda span: re.sub(r"[^\n]", " ", span.group(0)), "\n".join(kept))


def slug(heading):
    """The anchor a Git web page gives a heading's text."""
    text = re.sub(r"!?\[([^\]]*)\]\([^)]*\)", r"\1", heading)   # a link's text only
    text = re.sub(r"<[^>]+>", "", text)
    text = text.replace("`", "").replace("*", "")
    text = re.sub(r"(?<![\w])_+|_+(?![\w])", "", text)          # emphasis, not snake_case
    text = text.lower()
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def anchors(path):
    found = set()
    seen = {}
    with open(path, encoding="utf-8") as page:
        text = page.read()
    fenced = None
    for line in text.splitlines():
        marker = FENCE.match(line)
        if marker:
            fenced = marker.group(1) if fenced is None else (None if marker.group(1) == fenced else fenced)
            continue
        heading = HEADING.match(line) if fenced is None else None
        if heading:
            name = slug(heading.group(2))
            count = seen.get(name, 0)
            seen[name] = count + 1
            found.add(name if count == 0 else "%s-%d" % (name, count))
    return found


def links(path):
    """(line number, target) of every link of a page; a link's text may run
    over several lines."""
    with open(path, encoding="utf-8") as page:
        text = prose(page.read())
    for match in INLINE.finditer(text):
        yield text.count("\n", 0, match.start(1)) + 1, match.group(1)
    for number, line in enumerate(text.split("\n"), 1):
        reference = REFERENCE.match(line)
        if reference:
            yield number, reference.group(1)


def pages(root):
    found = []
    if os.path.isfile(os.path.join(root, "README.md")):
        found.append(os.path.join(root, "README.md"))
    folder = os.path.join(root, "doc")
    if os.path.isdir(folder):
        found.extend(sorted(os.path.join(folder, name) for name in os.listdir(folder) if name.endswith(".md")))
    return found


def broken_links(root):
    """The broken links of the pages under root, as printable lines, and the
    number of links checked."""
    broken = []
    checked = 0
    cache = {}
    for page in pages(root):
        shown = os.path.relpath(page, root)
        for number, target in links(page):
            if not target or EXTERNAL.match(target) or target.startswith("//"):
                continue
            checked += 1
            place, _, anchor = target.partition("#")
            if place.startswith("/"):
                broken.append("%s:%d: %s: an absolute path, which a Git web page does not resolve"
                              % (shown, number, target))
                continue
            destination = os.path.normpath(os.path.join(os.path.dirname(page), place)) if place else page
            if not os.path.exists(destination):
                broken.append("%s:%d: %s: no such file %s" % (shown, number, target,
                                                             os.path.relpath(destination, root)))
                continue
            if not anchor:
                continue
            if not destination.endswith(".md") or not os.path.isfile(destination):
                broken.append("%s:%d: %s: an anchor into %s, which is no Markdown page"
                              % (shown, number, target, os.path.relpath(destination, root)))
                continue
            if destination not in cache:
                cache[destination] = anchors(destination)
            if anchor not in cache[destination]:
                broken.append("%s:%d: %s: %s has no heading #%s" % (shown, number, target,
                                                                   os.path.relpath(destination, root), anchor))
    return broken, checked


def self_test():
    failures = []
    with tempfile.TemporaryDirectory() as root:
        os.makedirs(os.path.join(root, "doc"))
        files = {
            "README.md": "# Top\n\n![picture](doc/cycle.gif) [a page](doc/a.md) [b](doc/a.md#second-part)\n"
                         "[web](https://example.org/x.md) `[in code](doc/none.md)` [over two\nlines](doc/a.md)\n"
                         "`code over\n[two lines](doc/none.md)`\n\n"
                         "```\n[in a fence](doc/none.md)\n```\n\n[ref]: doc/a.md#step-2-the-filters-scale\n",
            "doc/cycle.gif": "GIF89a",
            "doc/a.md": "# A\n\n## Second part\n\n### Step 2: the filter's `Scale`\n\n## Repeated\n\n## Repeated\n\n"
                        "[up](../README.md#top) [here](#repeated-1) [self](#a)\n",
        }
        for name, text in files.items():
            with open(os.path.join(root, name), "w") as out:
                out.write(text)
        broken, checked = broken_links(root)
        if broken or checked != 8:
            failures.append("good pages: %d links checked, not 8, or reported broken: %s" % (checked, broken))
        with open(os.path.join(root, "doc", "b.md"), "w") as out:
            out.write("# B\n\n[gone](missing.md) [no heading](a.md#third-part) [numbered](a.md#repeated-2)\n"
                      "[picture anchor](cycle.gif#x) [absolute](/doc/a.md) ![lost](pic.png)\n"
                      "[ref]: ../README.md#bottom\n[a link over\ntwo lines](a.md#nowhere)\n")
        broken, _ = broken_links(root)
        expected = ["missing.md", "a.md#third-part", "a.md#repeated-2", "cycle.gif#x", "/doc/a.md", "pic.png",
                    "../README.md#bottom", "a.md#nowhere"]
        named = [target for target in expected if not any(" %s: " % target in line for line in broken)]
        if named or len(broken) != len(expected):
            failures.append("broken pages: not reported %s; reported %s" % (named, broken))
    for failure in failures:
        print("FAIL: " + failure)
    return 1 if failures else 0


def main():
    if sys.argv[1:] == ["--self-test"]:
        sys.exit(self_test())
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    root = os.path.abspath(sys.argv[1])
    found = pages(root)
    if not found:
        print("FAIL: no README.md nor doc/*.md under %s" % root)
        sys.exit(2)
    broken, checked = broken_links(root)
    for line in broken:
        print("FAIL: " + line)
    print("%d pages, %d relative links, %d broken" % (len(found), checked, len(broken)))
    sys.exit(1 if broken else 0)


if __name__ == "__main__":
    main()
