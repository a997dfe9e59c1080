# Delay-loaded system DLLs for a Windows program (mingw-w64): lpda_delay_load(TARGET DLL...)
# links TARGET against delay-import libraries of the named DLLs (user32, gdi32, ...), so that
# the loader does not load and start them, and all they need, before main: each is loaded at
# the first call into it. Under wine the DLLs SDL needs cost some 35 ms before main, which the
# program spends better starting a child process meanwhile.
#
# The delay-import libraries are made once, at configure time, from the toolchain's own import
# libraries (their names by nm, the library by dlltool --output-delaylib), and are found first
# by the name of the ordinary one, so that every -lNAME on the target's link line takes them.
# The loader's helper (__delayLoadHelper2) is mingw-w64's own, in libmingwex.
function(lpda_delay_load target)
  find_program(LPDA_MINGW_NM NAMES ${LPDA_MINGW_TRIPLE}-nm REQUIRED)
  find_program(LPDA_MINGW_DLLTOOL NAMES ${LPDA_MINGW_TRIPLE}-dlltool REQUIRED)
  set(folder ${CMAKE_BINARY_DIR}/delay-load)
  file(MAKE_DIRECTORY ${folder})
  foreach(name IN LISTS ARGN)
    set(library ${folder}/lib${name}.a)
    find_library(LPDA_IMPORT_LIBRARY_${name} NAMES ${name} REQUIRED NO_CACHE)
    set(import ${LPDA_IMPORT_LIBRARY_${name}})
    if(NOT EXISTS ${library} OR ${import} IS_NEWER_THAN ${library})
      execute_process(COMMAND ${LPDA_MINGW_DLLTOOL} --identify ${import}
                      OUTPUT_VARIABLE dll OUTPUT_STRIP_TRAILING_WHITESPACE
                      RESULT_VARIABLE status)
      if(NOT status EQUAL 0 OR dll STREQUAL "" OR dll MATCHES "\n")
        message(FATAL_ERROR "${import} names no single DLL")
      endif()
      execute_process(COMMAND ${LPDA_MINGW_NM} ${import} OUTPUT_VARIABLE symbols
                      RESULT_VARIABLE status)
      if(NOT status EQUAL 0)
        message(FATAL_ERROR "cannot read the symbols of ${import}")
      endif()
      # Every import stub defines __imp_NAME ("I"); data has no stub to delay and stays away.
      string(REGEX MATCHALL "[0-9a-f]+ I __imp_[A-Za-z0-9_@?$]+" imports "${symbols}")
      list(TRANSFORM imports REPLACE "^[0-9a-f]+ I __imp_" "")
      list(REMOVE_DUPLICATES imports)
      list(JOIN imports "\n" exports)
      file(WRITE ${folder}/${name}.def "LIBRARY \"${dll}\"\nEXPORTS\n${exports}\n")
      execute_process(COMMAND ${LPDA_MINGW_DLLTOOL} --input-def ${folder}/${name}.def
                              --output-delaylib ${library}
                      RESULT_VARIABLE status)
      if(NOT status EQUAL 0)
        message(FATAL_ERROR "dlltool made no delay-import library of ${import}")
      endif()
    endif()
  endforeach()
  target_link_directories(${target} BEFORE PRIVATE ${folder})
endfunction()
