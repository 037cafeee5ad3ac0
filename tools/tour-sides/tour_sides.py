#!/usr/bin/env python3
"""The two tours side by side: one page with the Linux (Qt) picture of each page and box on the
left and the Windows (Win32) picture of the same page on the right, with their captions, and a
mark where only one side has a picture.

Usage: tour_sides.py LINUX_TOUR WINDOWS_TOUR OUTPUT_HTML

Each tour folder holds its pictures and the index.html the tour wrote (road headings, then one
figure per picture with its caption). Pictures pair by the stem of their file name after the
number ("14-ethernet-page.png" ~ "09-ethernet-page.png"). A stem repeated in a tour ("question",
"progress-running") pairs only within the same road. Roads correspond when their titles are the
same, otherwise through the stems that each tour pictures once; within corresponding roads the
pictures are aligned in road order (longest common subsequence of stems). Windows roads that
correspond to no Linux road follow at the end. The page links the pictures relatively, so it
works opened from disk. Exits with 1 on an unreadable tour."""

import html
import html.parser
import os
import re
import sys
from collections import Counter

PICTURE_NAME = re.compile(r"^(\d+)-(.+)\.png$")


class TourError(Exception):
    pass


class Picture:
    def __init__(self, file, caption, folder):
        match = PICTURE_NAME.match(file)
        if not match:
            raise TourError(f"{folder}: a picture not named <number>-<stem>.png: {file!r}")
        self.File = file
        self.Stem = match.group(2)
        self.Caption = caption
        self.Path = os.path.join(folder, file)


class Road:
    def __init__(self, title):
        self.Title = title
        self.Pictures = []


class _IndexParser(html.parser.HTMLParser):
    """Reads a tour's index.html: <h2> road headings, <figure> with <figcaption> and <img>."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.Entries = []  # ("road", title) or ("picture", src, caption)
        self._text = None
        self._src = None
        self._caption = None

    def handle_starttag(self, tag, attrs):
        if tag in ("h2", "figcaption"):
            self._text = []
        elif tag == "figure":
            self._src, self._caption = None, None
        elif tag == "img":
            self._src = dict(attrs).get("src")

    def handle_data(self, data):
        if self._text is not None:
            self._text.append(data)

    def handle_endtag(self, tag):
        if tag == "h2" and self._text is not None:
            self.Entries.append(("road", " ".join("".join(self._text).split())))
            self._text = None
        elif tag == "figcaption" and self._text is not None:
            self._caption = " ".join("".join(self._text).split())
            self._text = None
        elif tag == "figure":
            self.Entries.append(("picture", self._src, self._caption or ""))


def read_tour(folder):
    """The roads of the tour in FOLDER, each with its pictures in order."""
    index = os.path.join(folder, "index.html")
    try:
        with open(index, encoding="utf-8") as file:
            text = file.read()
    except (OSError, UnicodeDecodeError) as error:
        raise TourError(f"cannot read {index}: {error}") from error
    parser = _IndexParser()
    parser.feed(text)
    parser.close()
    roads = []
    for entry in parser.Entries:
        if entry[0] == "road":
            roads.append(Road(entry[1]))
            continue
        _, src, caption = entry
        if not src:
            raise TourError(f"{index}: a figure without a picture")
        if not roads:
            roads.append(Road(""))
        # The tours caption a picture "<file>: <caption>".
        if caption.startswith(src + ":"):
            caption = caption[len(src) + 1:].strip()
        picture = Picture(src, caption, folder)
        if not os.path.isfile(picture.Path):
            raise TourError(f"{index} lists {src}, which is not in {folder}")
        roads[-1].Pictures.append(picture)
    if not any(road.Pictures for road in roads):
        raise TourError(f"{index} lists no picture")
    return [road for road in roads if road.Pictures]


def _anchors(linux, windows):
    """Stems pictured exactly once in each tour."""
    once = []
    for roads in (linux, windows):
        counts = Counter(picture.Stem for road in roads for picture in road.Pictures)
        once.append({stem for stem, count in counts.items() if count == 1})
    return once[0] & once[1]


def _road_of_windows(linux, windows):
    """For each Windows road, the index of its Linux road, or None."""
    anchors = _anchors(linux, windows)
    titles = {road.Title: number for number, road in reversed(list(enumerate(linux)))}
    anchor_road = {p.Stem: number for number, road in enumerate(linux) for p in road.Pictures if p.Stem in anchors}
    result = []
    for road in windows:
        if road.Title in titles:
            result.append(titles[road.Title])
            continue
        votes = Counter(anchor_road[p.Stem] for p in road.Pictures if p.Stem in anchor_road)
        # The most shared anchors; on a tie the earlier Linux road.
        result.append(min(votes, key=lambda number: (-votes[number], number)) if votes else None)
    return result


def align(left, right):
    """Rows (left picture or None, right picture or None) of two picture lists in order: the
    longest common subsequence of their stems pairs, the rest stands alone where it was."""
    lengths = [[0] * (len(right) + 1) for _ in range(len(left) + 1)]
    for i in range(len(left) - 1, -1, -1):
        for j in range(len(right) - 1, -1, -1):
            if left[i].Stem == right[j].Stem:
                lengths[i][j] = lengths[i + 1][j + 1] + 1
            else:
                lengths[i][j] = max(lengths[i + 1][j], lengths[i][j + 1])
    rows, i, j = [], 0, 0
    while i < len(left) or j < len(right):
        if i < len(left) and j < len(right) and left[i].Stem == right[j].Stem:
            rows.append((left[i], right[j]))
            i, j = i + 1, j + 1
        elif j == len(right) or (i < len(left) and lengths[i + 1][j] >= lengths[i][j + 1]):
            rows.append((left[i], None))
            i += 1
        else:
            rows.append((None, right[j]))
            j += 1
    return rows


def pair(linux, windows):
    """Sections (Linux title or None, Windows titles, rows), in Linux road order, then the Windows
    roads that correspond to none."""
    linked = _road_of_windows(linux, windows)
    sections = []
    for number, road in enumerate(linux):
        mine = [w for w, target in zip(windows, linked) if target == number]
        rows = align(road.Pictures, [p for w in mine for p in w.Pictures])
        sections.append((road.Title, [w.Title for w in mine], rows))
    for road, target in zip(windows, linked):
        if target is None:
            sections.append((None, [road.Title], [(None, p) for p in road.Pictures]))
    return sections


STYLE = """
body{font-family:sans-serif;margin:16px}
table{border-collapse:collapse;width:100%}
td,th{vertical-align:top;padding:6px;border-top:1px solid #ccc;width:50%}
th{text-align:left}
h2{margin:28px 0 4px 0} .sub{color:#555;margin:0 0 8px 0}
.file{font-family:monospace;font-weight:bold}
.caption{font-size:90%;margin:2px 0 6px 0}
.missing{background:repeating-linear-gradient(45deg,#fde8e8,#fde8e8 10px,#fff 10px,#fff 20px);
  color:#a00;font-weight:bold;text-align:center;vertical-align:middle}
tr.one-sided td.stem{color:#a00}
.stem{font-family:monospace;background:#eef;padding:0 4px}
img{max-width:100%;border:1px solid #999}
.summary td{border:none;width:auto;padding:2px 12px 2px 0}
"""


def counts(rows):
    """(pictured on both sides, on Linux only, on Windows only) of rows."""
    return (sum(1 for left, right in rows if left and right), sum(1 for left, right in rows if left and not right),
            sum(1 for left, right in rows if right and not left))


def _cell(picture, output_folder, side):
    if picture is None:
        return f'<td class="missing">no {side} picture of this page</td>'
    src = os.path.relpath(picture.Path, output_folder).replace(os.sep, "/")
    return (f'<td><div class="file">{html.escape(picture.File)}</div>'
            f'<div class="caption">{html.escape(picture.Caption)}</div>'
            f'<a href="{html.escape(src)}"><img src="{html.escape(src)}" alt="{html.escape(picture.File)}"></a></td>')


def render(sections, output_folder, linux_folder, windows_folder):
    both, linux_only, windows_only = counts([row for section in sections for row in section[2]])
    out = ['<!DOCTYPE html>\n<html lang="ru"><head><meta charset="utf-8">',
           "<title>orvane: the two tours side by side</title>", f"<style>{STYLE}</style></head><body>",
           "<h1>orvane: the two tours side by side</h1>",
           f'<p>Left: the Qt windows on Linux ({html.escape(linux_folder)}). '
           f'Right: the Win32 windows under Wine ({html.escape(windows_folder)}). '
           "Pictures pair by the stem of their file name, within corresponding roads.</p>",
           '<table class="summary">',
           f"<tr><td>pages pictured on both sides</td><td>{both}</td></tr>",
           f"<tr><td>on Linux only</td><td>{linux_only}</td></tr>",
           f"<tr><td>on Windows only</td><td>{windows_only}</td></tr></table>"]
    titles = [linux_title if linux_title is not None else "Windows only: " + " / ".join(windows_titles)
              for linux_title, windows_titles, _ in sections]
    out.append('<table class="summary"><tr><th>road</th><th>both</th><th>Linux only</th><th>Windows only</th></tr>')
    for number, (title, (_, _, section_rows)) in enumerate(zip(titles, sections), 1):
        out.append(f'<tr><td><a href="#road-{number}">{html.escape(title)}</a></td>' +
                   "".join(f"<td>{count or ''}</td>" for count in counts(section_rows)) + "</tr>")
    out.append("</table>")
    for number, (title, (linux_title, windows_titles, section_rows)) in enumerate(zip(titles, sections), 1):
        out.append(f'<h2 id="road-{number}">{html.escape(title)}</h2>')
        if linux_title is not None:
            other = " / ".join(windows_titles) if windows_titles else "none"
            out.append(f'<p class="sub">Windows road: {html.escape(other)}</p>')
        out.append("<table><tr><th>Linux (Qt)</th><th>Windows (Win32)</th></tr>")
        for left, right in section_rows:
            stem = (left or right).Stem
            kind = "paired" if left and right else "one-sided"
            out.append(f'<tr class="{kind}"><td colspan="2" class="stem">{html.escape(stem)}'
                       f'{"" if left and right else " — one side only"}</td></tr>')
            out.append(f'<tr class="{kind}">{_cell(left, output_folder, "Linux")}'
                       f'{_cell(right, output_folder, "Windows")}</tr>')
        out.append("</table>")
    out.append("</body></html>\n")
    return "\n".join(out)


def main(argv):
    if len(argv) != 4:
        print(__doc__.split("\n\n")[1], file=sys.stderr)
        return 2
    linux_folder, windows_folder, output = argv[1:]
    try:
        linux = read_tour(linux_folder)
        windows = read_tour(windows_folder)
    except TourError as error:
        print(f"tour_sides: {error}", file=sys.stderr)
        return 1
    sections = pair(linux, windows)
    output_folder = os.path.dirname(os.path.abspath(output))
    os.makedirs(output_folder, exist_ok=True)
    page = render(sections, output_folder, os.path.relpath(linux_folder, output_folder),
                  os.path.relpath(windows_folder, output_folder))
    with open(output, "w", encoding="utf-8") as file:
        file.write(page)
    both, linux_only, windows_only = counts([row for section in sections for row in section[2]])
    print(f"tour_sides: {both} pages on both sides, {linux_only} on Linux only, {windows_only} on Windows only: "
          f"{output}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
