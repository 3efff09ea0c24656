"""A build tree's directory, read from the configure presets."""
import json
import tempfile
import unittest
from pathlib import Path

from markhaul import presets


class BinaryDirTest(unittest.TestCase):
    def setUp(self):
        self.root = Path(tempfile.mkdtemp())
        (self.root / "CMakePresets.json").write_text(json.dumps({"version": 3, "configurePresets": [
            {"name": "base", "hidden": True},
            {"name": "shared", "hidden": True, "binaryDir": "${sourceDir}/out/${presetName}"},
            {"name": "default", "inherits": "base", "binaryDir": "${sourceDir}/tree"},
            {"name": "inherited", "inherits": ["base", "shared"]},
            {"name": "elsewhere", "binaryDir": "/var/tmp/tree"},
            {"name": "none", "inherits": "base"},
        ]}))

    def test_the_source_dir_and_the_preset_name_are_expanded(self):
        self.assertEqual(presets.binary_dir("default", self.root), self.root / "tree")
        self.assertEqual(presets.binary_dir("inherited", self.root), self.root / "out" / "inherited")
        self.assertEqual(presets.binary_dir("elsewhere", self.root), Path("/var/tmp/tree"))

    def test_an_unknown_preset_or_one_without_a_tree_is_refused(self):
        for name in ("gone", "none"):
            with self.subTest(name=name), self.assertRaises(KeyError):
                presets.binary_dir(name, self.root)


if __name__ == "__main__":
    unittest.main()
