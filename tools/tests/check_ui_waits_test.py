#!/usr/bin/env python3
"""What check_ui_waits.py counts as a wait, and what it leaves out."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import check_ui_waits  # noqa: E402


def kinds_in(code):
    with tempfile.TemporaryDirectory() as folder:
        with open(os.path.join(folder, "Pane.cpp"), "w", encoding="utf-8") as f:
            f.write(code)
        return [(number, kind) for number, kind, _ in check_ui_waits.find_calls(folder, "Pane.cpp")]


class FindCallsTest(unittest.TestCase):
    def test_each_kind_is_found_on_its_line(self):
        cases = [
            ("std::ofstream out(path);", "file"),
            ("CReplacingFile::ReplaceWith(path, text, rule, &error);", "file"),
            ("FileUtils::MkDir(folder);", "file"),
            ("std::filesystem::remove_all(folder);", "file"),
            ("CFile file;", "file"),
            ("const ProcessResult run = CProcessRunner::Run(request);", "process"),
            ("QProcess child;", "process"),
            ("for (auto& p : CSerialPorts::List())", "port"),
            ("if (link->Enable() != 0)", "port"),
            ("tcsetattr(fd, TCSANOW, &tio);", "port"),
            ("config.Flush();", "flush"),
            ("m_store->Flush();", "flush"),
            ("CCommProfile::SaveProfiles(profile);", "flush"),
        ]
        for code, kind in cases:
            with self.subTest(code=code):
                self.assertEqual(kinds_in("void F()\n{\n    " + code + "\n}\n"), [(3, kind)])

    def test_comments_strings_and_look_alikes_are_not_calls(self):
        code = "\n".join([
            "// config.Flush(); in a comment",
            "/* std::ofstream out;",
            "   QProcess p; */",
            'const char* text = "CProcessRunner::Run(request) config.Flush()";',
            "QFileDialog dialog(this);",
            "const QFileInfo info(path);",
            "config.FlushLater();",
            "FileUtils::GetExtension(path);",
            "m_model.Flush(rows);",
            "std::string name = 'x' + FileUtils::GetTitleInPath(path);",
        ])
        self.assertEqual(kinds_in(code), [])

    def test_an_allowed_exception_needs_its_file_kind_and_text(self):
        path, kind, needle, _ = check_ui_waits.ALLOWED[0]
        self.assertTrue(check_ui_waits.allowed(path, kind, "x " + needle + " y"))
        self.assertFalse(check_ui_waits.allowed(path, "port", needle))
        self.assertFalse(check_ui_waits.allowed("Other/File.cpp", kind, needle))
        for entry in check_ui_waits.ALLOWED:
            self.assertTrue(entry[3].strip(), f"{entry[0]} has no reason")


if __name__ == "__main__":
    unittest.main()
