# Every external library, found once and exposed as an imported target.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

set(CMAKE_AUTOMOC OFF)
find_package(Qt5 5.15 REQUIRED COMPONENTS Core Gui Widgets Network WebKit WebKitWidgets Test)

find_package(Boost 1.74 REQUIRED COMPONENTS filesystem system regex)
find_package(OpenSSL 3 REQUIRED)
find_package(CURL REQUIRED)
find_package(ZLIB REQUIRED)
find_package(GTest REQUIRED)

pkg_check_modules(JSONCPP REQUIRED IMPORTED_TARGET jsoncpp)
pkg_check_modules(MINIZIP REQUIRED IMPORTED_TARGET minizip)
pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)

# wxWidgets: the base library only; GUI calls go through host hooks.
find_program(WX_CONFIG NAMES wx-config REQUIRED)
execute_process(COMMAND ${WX_CONFIG} --cxxflags base OUTPUT_VARIABLE WX_CXXFLAGS
                OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${WX_CONFIG} --libs base OUTPUT_VARIABLE WX_LIBS
                OUTPUT_STRIP_TRAILING_WHITESPACE)
separate_arguments(WX_CXXFLAGS_LIST UNIX_COMMAND "${WX_CXXFLAGS}")
separate_arguments(WX_LIBS_LIST UNIX_COMMAND "${WX_LIBS}")
add_library(pw_wxbase INTERFACE)
target_compile_options(pw_wxbase INTERFACE ${WX_CXXFLAGS_LIST})
target_link_libraries(pw_wxbase INTERFACE ${WX_LIBS_LIST})

find_package(benchmark QUIET)
