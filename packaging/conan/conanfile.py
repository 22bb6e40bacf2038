# SPDX-License-Identifier: MIT
import os
import re

from conan import ConanFile
from conan.errors import ConanInvalidConfiguration
from conan.tools.cmake import CMake, CMakeToolchain, cmake_layout
from conan.tools.files import copy, load, rmdir
from conan.tools.scm import Version

required_conan_version = ">=2.0"


class BmpdecConan(ConanFile):
    name = "bmpdec"
    description = "Small BMP decoder for embedded hosts, behind a plain C interface"
    license = "MIT"
    topics = ("bmp", "image", "decoder", "embedded")
    package_type = "library"
    settings = "os", "arch", "compiler", "build_type"
    options = {"shared": [True, False], "fPIC": [True, False]}
    default_options = {"shared": False, "fPIC": True}

    # The recipe lives in packaging/conan; the sources are the checkout two folders up.
    def _source_root(self):
        return os.path.join(self.recipe_folder, "..", "..")

    def set_version(self):
        header = load(self, os.path.join(self._source_root(), "hdr", "bmpdec.h"))
        parts = [re.search(rf"#define BMPDEC_VERSION_{p} (\d+)", header).group(1)
                 for p in ("MAJOR", "MINOR", "PATCH")]
        self.version = ".".join(parts)

    def export_sources(self):
        root = self._source_root()
        for pattern in ("CMakeLists.txt", "LICENSE", "hdr/*", "c_src/*", "cmake/*.cmake",
                        "cmake/*.in"):
            copy(self, pattern, src=root, dst=self.export_sources_folder)

    def config_options(self):
        if self.settings.os == "Windows":
            del self.options.fPIC

    def configure(self):
        if self.options.shared:
            self.options.rm_safe("fPIC")

    def layout(self):
        cmake_layout(self, src_folder=".")

    def validate(self):
        if self.settings.os == "Windows":
            raise ConanInvalidConfiguration("bmpdec builds with GCC or Clang on ELF systems")
        # C++20 inside the library; its interface is C, so hosts may use any standard.
        minimum = {"gcc": "10", "clang": "12"}
        compiler = str(self.settings.compiler)
        if compiler in minimum and Version(self.settings.compiler.version) < minimum[compiler]:
            raise ConanInvalidConfiguration(f"bmpdec needs {compiler} >= {minimum[compiler]} (C++20)")

    def generate(self):
        tc = CMakeToolchain(self)
        tc.cache_variables["BMPDEC_BUILD_TESTS"] = False
        tc.cache_variables["BMPDEC_BUILD_TOOLS"] = False
        tc.cache_variables["BMPDEC_BUILD_EXAMPLES"] = False
        tc.generate()

    def build(self):
        cmake = CMake(self)
        cmake.configure()
        cmake.build()

    def package(self):
        cmake = CMake(self)
        cmake.install()
        # Conan generates its own CMake and pkg-config files for consumers.
        rmdir(self, os.path.join(self.package_folder, "lib", "cmake"))
        rmdir(self, os.path.join(self.package_folder, "lib", "pkgconfig"))
        # The licence goes where Conan keeps licences, not under share/doc.
        rmdir(self, os.path.join(self.package_folder, "share"))
        copy(self, "LICENSE", src=self.source_folder, dst=os.path.join(self.package_folder, "licenses"))

    def package_id(self):
        # The library links no C++ runtime: consumers of any standard library get the same binary.
        self.info.settings.rm_safe("compiler.libcxx")
        self.info.settings.rm_safe("compiler.cppstd")

    def package_info(self):
        self.cpp_info.libs = ["bmpdec"]
        self.cpp_info.set_property("cmake_file_name", "bmpdec")
        self.cpp_info.set_property("cmake_target_name", "bmpdec::bmpdec")
        self.cpp_info.set_property("pkg_config_name", "bmpdec")
