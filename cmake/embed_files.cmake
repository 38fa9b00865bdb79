# Writes a C++ source that holds the bytes of files, each as a function
# returning them: orvane_embed_files(<output.cpp> <header> <namespace>
# <function> <file> [<function> <file> ...]). It is written again when a
# file changes, so that the program and the files never differ.
function(orvane_embed_files output header namespace)
  set(text "// Made by cmake/embed_files.cmake from the files named below; edit those.\n")
  string(APPEND text "#include \"${header}\"\n\nnamespace ${namespace} {\n")
  set(pairs ${ARGN})
  while(pairs)
    list(POP_FRONT pairs function file)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
    file(READ ${file} hex HEX)
    file(SIZE ${file} size)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
    file(RELATIVE_PATH name ${CMAKE_SOURCE_DIR} ${file})
    string(APPEND text "\n// ${name}\nconst std::string& ${function}()\n{\n"
      "    static const char bytes[] = {${bytes} 0};\n"
      "    static const std::string text(bytes, ${size});\n    return text;\n}\n")
  endwhile()
  string(APPEND text "\n} // namespace ${namespace}\n")
  file(GENERATE OUTPUT ${output} CONTENT "${text}")
endfunction()
