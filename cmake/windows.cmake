# What the Windows build adds to the common one: static programs that need only Windows' own
# DLLs, the window programs in the GUI subsystem, and the libraries of the dependency prefix.
if(NOT LPDA_WINDOWS_DEPS OR NOT EXISTS "${LPDA_WINDOWS_DEPS}/share/lpdacalc/SOURCES")
  message(FATAL_ERROR "The Windows libraries are missing: run "
                      "tools/build-windows-deps ${LPDA_WINDOWS_DEPS} first (make windows does)")
endif()

# UTF-8 and Unicode throughout: the wide Windows functions are called explicitly.
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX SDL_MAIN_HANDLED _USE_MATH_DEFINES
                        _WIN32_WINNT=0x0A00)
add_link_options(-static -static-libgcc -static-libstdc++)
set(ZLIB_USE_STATIC_LIBS ON)

# The window programs open no console window; lpda and lpdashell are console programs.
function(lpda_windows_gui_program target)
  set_target_properties(${target} PROPERTIES WIN32_EXECUTABLE ON)
endfunction()

# The window and the chart's lettering come from the prefix as static libraries, with what
# they need of Windows.
set(LPDA_WINDOWS_SYSTEM_LIBRARIES
    setupapi winmm imm32 version ole32 oleaut32 uuid gdi32 msimg32 ssp)

# lpda's plot finds its font without fontconfig on Windows.
add_library(PkgConfig::Fontconfig INTERFACE IMPORTED)

# The test areas that run on Windows (under wine): the rest start POSIX tools.
set(LPDA_WINDOWS_TEST_AREAS design windows)

# The floor of the Windows start-up benchmark (bench/windows_bench.sh): bench/floor_sdl.cpp
# cross-built as lpdacalc is, a window program with the same libraries, on request. Defined
# once the libraries are found.
function(lpda_windows_floor_sdl)
  add_executable(floor_sdl EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/bench/floor_sdl.cpp)
  target_link_libraries(floor_sdl PRIVATE SDL2::SDL2)
  lpda_windows_gui_program(floor_sdl)
endfunction()
cmake_language(DEFER CALL lpda_windows_floor_sdl)
