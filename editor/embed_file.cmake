# Writes the bytes of `input` as the C++ array `name` (and `name`Size) into `output`.
file(READ ${input} bytes HEX)
string(LENGTH "${bytes}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${bytes}")
file(WRITE ${output} "#include \"${header}\"\n\nnamespace glimmerfold::editor {\n\n"
  "const unsigned char ${name}[] = {${bytes}};\nconst std::size_t ${name}Size = ${size};\n\n}\n")
