# Every outside dependency of the system is found here, once.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets PrintSupport Multimedia Test)
find_package(QCustomPlotQt6 REQUIRED)
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
find_package(fmt REQUIRED)
find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)

pkg_check_modules(CJSON REQUIRED IMPORTED_TARGET libcjson)
pkg_check_modules(JSONCPP REQUIRED IMPORTED_TARGET jsoncpp)
pkg_check_modules(ELFIN REQUIRED IMPORTED_TARGET libelf++ libdwarf++)
# The log viewer's regular-expression search over UTF-8 text.
pkg_check_modules(PCRE2 REQUIRED IMPORTED_TARGET libpcre2-8)
# The main program asks the X display connection whether it failed.
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb)

find_path(RAPIDXML_INCLUDE_DIR rapidxml.hpp PATH_SUFFIXES rapidxml REQUIRED)
add_library(zirk_rapidxml INTERFACE)
target_include_directories(zirk_rapidxml SYSTEM INTERFACE "${RAPIDXML_INCLUDE_DIR}")

# Programs the system starts or the tests use.
find_program(ZIRK_TSHARK tshark)
find_program(ZIRK_7ZIP NAMES 7zz 7z)
find_program(ZIRK_PYTHON python3)
