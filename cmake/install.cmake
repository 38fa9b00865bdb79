# What `cmake --install` puts where, and so what the Debian package holds:
# the programs, their manual pages, the examples with the sample clip, and
# the documentation. Nothing the tests or the benchmarks need is installed:
# only what orvane_program() names goes to bin/, and only what
# orvane_module() names to the programs' private folder of modules.
include(GNUInstallDirs)

set(ORVANE_EXAMPLES_DESTINATION ${CMAKE_INSTALL_DATADIR}/orvane/examples)
set(ORVANE_DOC_DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/orvane)

# orvane_program(<name> [SCRIPT <file>])
# Installs a program users run: the executable target <name>, or a script
# installed under that name. Every program needs its manual page
# man/<name>.1, whose OPTIONS and ARGUMENTS the tests hold to its --help.
function(orvane_program name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "SCRIPT" "")
  if(arg_SCRIPT)
    get_filename_component(script ${arg_SCRIPT} ABSOLUTE)
    install(PROGRAMS ${script} DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME ${name})
    set(command ${script})
  else()
    install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    set(command $<TARGET_FILE:${name}>)
  endif()
  set_property(GLOBAL APPEND PROPERTY ORVANE_PROGRAMS ${name})
  set_property(GLOBAL PROPERTY ORVANE_PROGRAM_COMMAND_${name} ${command})
endfunction()

# The programs' own modules, loaded at run time, sit in a folder of their
# own, as no other program links them: lib/<multiarch triplet>/orvane, where
# Debian keeps a package's private libraries (a library right under lib/ or
# lib/orvane/ would make the package's scripts call ldconfig for nothing).
# A program finds them relative to its own file (ORVANE_MODULE_FOLDER is the
# way from bin/ to there), so that an installed tree may move; in the build
# they sit beside the programs.
if(CMAKE_LIBRARY_ARCHITECTURE)
  set(ORVANE_MODULE_DESTINATION lib/${CMAKE_LIBRARY_ARCHITECTURE}/orvane)
else()
  set(ORVANE_MODULE_DESTINATION lib/orvane)
endif()
file(RELATIVE_PATH ORVANE_MODULE_FOLDER ${CMAKE_INSTALL_FULL_BINDIR}
  ${CMAKE_INSTALL_PREFIX}/${ORVANE_MODULE_DESTINATION})

# orvane_module(<target>)
# Installs the MODULE library <target> where the programs look for it.
function(orvane_module target)
  install(TARGETS ${target} LIBRARY DESTINATION ${ORVANE_MODULE_DESTINATION})
endfunction()

# orvane_loaded_module(<target> <file name> <user> <macro> SOURCES ... LIBRARIES ...)
# A module that the library <user> loads at run time, by the file name its
# <macro> holds: built beside the programs, with no "lib" in front, before
# <user>, and installed where the programs look for it.
function(orvane_loaded_module target file_name user macro)
  cmake_parse_arguments(PARSE_ARGV 4 module "" "" "SOURCES;LIBRARIES")
  add_library(${target} MODULE ${module_SOURCES})
  set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME ${file_name})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PRIVATE ${module_LIBRARIES} orvane_instrumentation)
  target_compile_definitions(${user} PRIVATE ${macro}="$<TARGET_FILE_NAME:${target}>")
  add_dependencies(${user} ${target})
  orvane_module(${target})
endfunction()

# The pages carry the project's version; gzip -n keeps the file's name and
# time out, so that the same page always packs the same. The configured
# pages stay in the build for the tests to read.
find_program(ORVANE_GZIP gzip REQUIRED)
set(ORVANE_MAN_PAGES_DIR ${PROJECT_BINARY_DIR}/man)
set(ORVANE_COMPRESSED_DOCS)
# Copies a text into the build, with @ONLY or COPYONLY as `mode`, and
# compresses it beside itself.
function(orvane_compressed source configured mode)
  configure_file(${source} ${configured} ${mode})
  add_custom_command(OUTPUT ${configured}.gz
    COMMAND ${ORVANE_GZIP} -9 -n -k -f ${configured}
    DEPENDS ${configured}
    VERBATIM)
  set(ORVANE_COMPRESSED_DOCS ${ORVANE_COMPRESSED_DOCS} ${configured}.gz PARENT_SCOPE)
endfunction()

file(GLOB ORVANE_MAN_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/man/*.1)
foreach(source ${ORVANE_MAN_SOURCES})
  get_filename_component(page ${source} NAME)
  orvane_compressed(${source} ${ORVANE_MAN_PAGES_DIR}/${page} @ONLY)
  install(FILES ${ORVANE_MAN_PAGES_DIR}/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
# A native package's changelog, in Debian's changelog format.
orvane_compressed(${PROJECT_SOURCE_DIR}/packaging/changelog ${PROJECT_BINARY_DIR}/packaging/changelog COPYONLY)
add_custom_target(orvane_compressed_docs ALL DEPENDS ${ORVANE_COMPRESSED_DOCS})

install(FILES
  ${PROJECT_SOURCE_DIR}/README.md
  ${PROJECT_SOURCE_DIR}/packaging/copyright
  ${PROJECT_BINARY_DIR}/packaging/changelog.gz
  DESTINATION ${ORVANE_DOC_DESTINATION})
# Under docs/ as in the source, so that the README's links hold.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${ORVANE_DOC_DESTINATION}/docs)

install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${ORVANE_EXAMPLES_DESTINATION})
