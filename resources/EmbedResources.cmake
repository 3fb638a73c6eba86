# Writes OUTPUT, the source file that holds the bytes of FILES (relative to FOLDER) and defines EmbeddedResource.
set(entries "")
foreach(name IN LISTS FILES)
    file(READ ${FOLDER}/${name} hex HEX)
    string(REGEX REPLACE "(..)" "\\\\x\\1" bytes "${hex}")
    string(APPEND entries "    if (name == \"${name}\")\n        return \"${bytes}\"sv;\n")
endforeach()

file(WRITE ${OUTPUT} "#include \"foundation/EmbeddedResource.h\"

#pragma GCC diagnostic ignored \"-Woverlength-strings\"

std::string_view ovbase::EmbeddedResource([[maybe_unused]] std::string_view name) {
    using namespace std::string_view_literals;
${entries}    return {};
}
")
