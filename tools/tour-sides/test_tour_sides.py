"""What can go wrong in pairing the two tours' pictures."""

import contextlib
import io
import os
import re
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tour_sides  # noqa: E402


def write_tour(folder, roads):
    """A tour folder as the tours leave it: roads [(title, [stem, ...])], numbered pictures."""
    os.makedirs(folder)
    lines, number = ["<!DOCTYPE html><html><body><h1>tour</h1>"], 0
    for title, stems in roads:
        lines.append(f"<h2>{title}</h2>")
        for stem in stems:
            number += 1
            name = f"{number:02}-{stem}.png"
            with open(os.path.join(folder, name), "wb") as file:
                file.write(b"\x89PNG\r\n\x1a\n")
            lines.append(f"<figure><figcaption>{name}: {stem} &quot;shown&quot;</figcaption><img src=\"{name}\"></figure>")
    with open(os.path.join(folder, "index.html"), "w", encoding="utf-8") as file:
        file.write("\n".join(lines) + "</body></html>\n")


def rows_by_files(sections):
    return [(title, [(l.File if l else None, r.File if r else None) for l, r in rows]) for title, _, rows in sections]


class PairingTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)

    def tours(self, linux, windows):
        write_tour(os.path.join(self.folder.name, "linux"), linux)
        write_tour(os.path.join(self.folder.name, "windows"), windows)
        return (tour_sides.read_tour(os.path.join(self.folder.name, "linux")),
                tour_sides.read_tour(os.path.join(self.folder.name, "windows")))

    def test_repeated_stems_pair_within_their_road_when_the_roads_come_in_another_order(self):
        linux, windows = self.tours(
            [("Ethernet", ["ethernet-page", "question", "progress-running", "progress-success"]),
             ("Failing", ["proxy-start-failed", "question", "progress-running", "progress-failure"])],
            [("A failing run", ["search-found", "question", "progress-running", "progress-failure"]),
             ("Ethernet, static", ["ethernet-page", "question", "progress-running", "progress-success"])])
        self.assertEqual(rows_by_files(tour_sides.pair(linux, windows)), [
            ("Ethernet", [("01-ethernet-page.png", "05-ethernet-page.png"), ("02-question.png", "06-question.png"),
                          ("03-progress-running.png", "07-progress-running.png"),
                          ("04-progress-success.png", "08-progress-success.png")]),
            ("Failing", [("05-proxy-start-failed.png", None), (None, "01-search-found.png"),
                         ("06-question.png", "02-question.png"),
                         ("07-progress-running.png", "03-progress-running.png"),
                         ("08-progress-failure.png", "04-progress-failure.png")]),
        ])

    def test_a_picture_missing_on_one_side_stands_alone_in_its_place(self):
        linux, windows = self.tours(
            [("Driver", ["driver-missing", "driver-too-old", "connect-device"])],
            [("Driver", ["driver-missing", "exit-question", "connect-device"])])
        self.assertEqual(rows_by_files(tour_sides.pair(linux, windows)), [
            ("Driver", [("01-driver-missing.png", "01-driver-missing.png"), ("02-driver-too-old.png", None),
                        (None, "02-exit-question.png"), ("03-connect-device.png", "03-connect-device.png")]),
        ])

    def test_a_windows_road_with_no_linux_road_follows_at_the_end_unpaired(self):
        linux, windows = self.tours(
            [("Stopped", ["question", "progress-stopped", "exit-question"]), ("Wi-Fi", ["wifi-mode", "question"])],
            [("Wi-Fi mode", ["wifi-mode", "question"]), ("Closing", ["exit-question", "exit-question"]),
             ("Driver", ["driver-missing", "exit-question"])])
        sections = tour_sides.pair(linux, windows)
        self.assertEqual([(title, windows_titles) for title, windows_titles, _ in sections],
                         [("Stopped", []), ("Wi-Fi", ["Wi-Fi mode"]), (None, ["Closing"]), (None, ["Driver"])])
        self.assertTrue(all(left is None for _, _, rows in sections[2:] for left, _ in rows))
        self.assertTrue(all(right is None for _, right in sections[0][2]))

    def test_the_page_links_every_picture_relative_to_itself(self):
        linux, windows = self.tours([("Road", ["page", "only-linux"])], [("Road", ["page", "only-windows"])])
        output = os.path.join(self.folder.name, "out", "sides", "index.html")
        with contextlib.redirect_stdout(io.StringIO()):
            status = tour_sides.main(["tour_sides.py", os.path.join(self.folder.name, "linux"),
                                      os.path.join(self.folder.name, "windows"), output])
        self.assertEqual(status, 0)
        with open(output, encoding="utf-8") as file:
            page = file.read()
        sources = re.findall(r'<img src="([^"]+)"', page)
        self.assertEqual(len(sources), 4)
        for source in sources:
            self.assertFalse(os.path.isabs(source))
            self.assertTrue(os.path.isfile(os.path.join(os.path.dirname(output), source)), source)
        self.assertEqual(page.count("no Windows picture"), 1)
        self.assertEqual(page.count("no Linux picture"), 1)
        self.assertIn("page &quot;shown&quot;", page)

    def test_an_unreadable_tour_fails(self):
        write_tour(os.path.join(self.folder.name, "linux"), [("Road", ["page"])])
        write_tour(os.path.join(self.folder.name, "windows"), [("Road", ["page", "gone"])])
        os.remove(os.path.join(self.folder.name, "windows", "02-gone.png"))
        output = os.path.join(self.folder.name, "sides.html")
        for windows in ("windows", "nowhere"):
            with contextlib.redirect_stderr(io.StringIO()) as errors:
                status = tour_sides.main(["tour_sides.py", os.path.join(self.folder.name, "linux"),
                                          os.path.join(self.folder.name, windows), output])
            self.assertEqual(status, 1, windows)
            self.assertIn(windows, errors.getvalue())
        self.assertFalse(os.path.exists(output))


if __name__ == "__main__":
    unittest.main()
