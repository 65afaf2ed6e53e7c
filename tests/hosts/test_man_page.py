"""quorvel-run's man page against its --help: the same options with the same
value names, and the project's version in the page's header.

Environment (set by CTest): QUORVEL_RUN (the program), QUORVEL_MAN_PAGE
(the configured page), QUORVEL_VERSION (the project version).
"""
import os
import re
import subprocess
import unittest


def help_options(text):
    """{option: value name or ''} from the option lines of --help."""
    options = {}
    for line in text.splitlines():
        m = re.match(r"^  (?:(-\w), )?\s*(--[\w-]+)(?: ([A-Z]+))?", line)
        if m:
            for name in filter(None, (m.group(1), m.group(2))):
                options[name] = m.group(3) or ""
    return options


def man_options(text):
    """{option: value name or ''} from the .TP entries of the OPTIONS section."""
    section = text.split(".SH OPTIONS", 1)[1].split("\n.SH ", 1)[0]
    options = {}
    for entry in re.findall(r"^\.TP\n(.*)$", section, re.M):
        plain = re.sub(r"\\f[BIR]", "", entry).replace("\\-", "-")
        value = re.search(r" ([A-Z]+)$", plain)
        for name in re.findall(r"(--?[\w-]+)", plain):
            options[name] = value.group(1) if value else ""
    return options


class man_page(unittest.TestCase):
    def setUp(self):
        with open(os.environ["QUORVEL_MAN_PAGE"]) as f:
            self.page = f.read()

    def test_same_options_as_help(self):
        shown = subprocess.run([os.environ["QUORVEL_RUN"], "--help"], capture_output=True,
                               text=True, check=True).stdout
        self.assertTrue(help_options(shown))
        self.assertEqual(man_options(self.page), help_options(shown))

    def test_version_in_header(self):
        header = self.page.splitlines()[0]
        self.assertIn('"quorvel %s"' % os.environ["QUORVEL_VERSION"], header)


if __name__ == "__main__":
    unittest.main()
