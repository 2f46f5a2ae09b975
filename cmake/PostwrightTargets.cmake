# Helpers shared by every folder's CMakeLists.txt.
include(GoogleTest)

# pw_library(<target> SOURCES ... [QT] [LIBS ...])
# A static library for one source folder; the folder itself is on its include path.
# QT turns on moc, uic and rcc for the target.
function(pw_library target)
    cmake_parse_arguments(ARG "QT" "" "SOURCES;LIBS" ${ARGN})
    add_library(${target} STATIC ${ARG_SOURCES})
    target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}
                                                ${CMAKE_CURRENT_BINARY_DIR})
    if(ARG_QT)
        set_target_properties(${target} PROPERTIES AUTOMOC ON AUTOUIC ON AUTORCC ON)
    endif()
    if(ARG_LIBS)
        target_link_libraries(${target} PUBLIC ${ARG_LIBS})
    endif()
endfunction()

# pw_test(<name> SOURCES ... [GUI] [LIBS ...] [LABELS ...])
# One GoogleTest binary for one area. Every test process gets a fresh temporary HOME and
# XDG folders from the shared test main; GUI tests also get a QApplication on the
# offscreen platform.
function(pw_test name)
    cmake_parse_arguments(ARG "GUI" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    set_target_properties(${name} PROPERTIES AUTOMOC ON AUTOUIC ON AUTORCC ON
                          RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests-bin)
    if(ARG_GUI)
        target_link_libraries(${name} PRIVATE pw_testmain_gui)
    else()
        target_link_libraries(${name} PRIVATE pw_testmain)
    endif()
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock)
    target_compile_definitions(${name} PRIVATE
        PW_SOURCE_DIR="${CMAKE_SOURCE_DIR}" PW_BINARY_DIR="${CMAKE_BINARY_DIR}"
        PW_SHARE_DIR="${PW_SHARE_DIR}")
    set(timeout 120)
    if(ARG_TIMEOUT)
        set(timeout ${ARG_TIMEOUT})
    endif()
    set(props TIMEOUT ${timeout} ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
    if(ARG_LABELS)
        list(APPEND props LABELS "${ARG_LABELS}")
    endif()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
endfunction()

# pw_folder_library(<target> [QT] [LIBS ...] [OPTIONAL_LIBS ...])
# A library of every source file in the current folder (one class per .h/.cpp pair, forms as
# .ui). OPTIONAL_LIBS are linked only when their targets exist in this build.
function(pw_folder_library target)
    cmake_parse_arguments(ARG "QT" "" "LIBS;OPTIONAL_LIBS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS
         ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
         ${CMAKE_CURRENT_SOURCE_DIR}/*.ui ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
    set(qt_flag)
    if(ARG_QT)
        set(qt_flag QT)
    endif()
    set(libs ${ARG_LIBS})
    foreach(lib IN LISTS ARG_OPTIONAL_LIBS)
        if(TARGET ${lib})
            list(APPEND libs ${lib})
        endif()
    endforeach()
    list(FILTER sources INCLUDE REGEX "\\.cpp$|\\.h$|\\.ui$|\\.qrc$")
    set(compiled ${sources})
    list(FILTER compiled INCLUDE REGEX "\\.cpp$|\\.qrc$")
    if(NOT compiled)
        # A folder with no classes yet: an interface target keeps its dependants linking.
        add_library(${target} INTERFACE)
        target_include_directories(${target} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR})
        target_link_libraries(${target} INTERFACE ${libs})
        return()
    endif()
    pw_library(${target} ${qt_flag} SOURCES ${sources} LIBS ${libs})
endfunction()
