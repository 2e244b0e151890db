"""The wheel of one platform, from a tree that assemble.py laid out.

The metadata is here rather than in pyproject.toml because two parts of it
depend on the build: the console scripts (one per executable the platform's
build holds) and the wheel tag (py3-none-PLATFORM: the package has no
compiled Python code, only the executables, which fit any Python 3).
"""

import json
from pathlib import Path

from setuptools import Distribution, setup
from wheel.bdist_wheel import bdist_wheel

HERE = Path(__file__).resolve().parent
BUILD = json.loads((HERE / "build.json").read_text(encoding="utf-8"))

# Console script -> the launcher function, for each executable held.
SCRIPTS = {
    "pellory_vantix": "pellory-vantix = pellory_vantix._launch:server",
    "pellory_vantix_faults": "pellory-vantix-faults = pellory_vantix._launch:faults_server",
    "pellory_vantix_report": "pellory-vantix-report = pellory_vantix._launch:report",
    "pellory_vantix_conform": "pellory-vantix-conform = pellory_vantix._launch:conform",
}


class PlatformDistribution(Distribution):
    """Not pure: the package installs to platlib, as code for one platform does."""

    def has_ext_modules(self):
        return True


class PlatformWheel(bdist_wheel):
    """A wheel for the platform of its executables, for every Python 3."""

    def get_tag(self):
        return "py3", "none", BUILD["platform_tag"]


setup(
    name="pellory-vantix",
    version=BUILD["version"],
    description="A stub MCP server over stdio for testing MCP clients, with faults on demand, "
    "client checks and a pytest plugin",
    long_description=(HERE / "README.md").read_text(encoding="utf-8"),
    long_description_content_type="text/markdown",
    license="MIT",
    license_files=["LICENSE"],
    keywords=["mcp", "model-context-protocol", "stub", "test", "json-rpc", "stdio", "pytest"],
    classifiers=[
        "Framework :: Pytest",
        "License :: OSI Approved :: MIT License",
        "Programming Language :: Python :: 3",
        "Topic :: Software Development :: Testing",
        "Typing :: Typed",
    ],
    python_requires=">=3.9",
    packages=["pellory_vantix"],
    package_data={"pellory_vantix": ["py.typed", "bin/*"]},
    zip_safe=False,
    entry_points={
        "console_scripts": [SCRIPTS[name] for name in BUILD["executables"]],
        "pytest11": ["pellory_vantix = pellory_vantix.pytest_plugin"],
    },
    distclass=PlatformDistribution,
    cmdclass={"bdist_wheel": PlatformWheel},
)
