# cmake -DICONV=<program> -DSOURCES=<UTF-8 files> -DPOOL=<UTF-16LE file to write> -P MakeStringPool.cmake

string(ASCII 239 187 191 byte_order_mark)
set(text "${byte_order_mark}")
foreach(source IN LISTS SOURCES)
    file(READ ${source} source_text)
    string(APPEND text "${source_text}\n")
endforeach()

file(WRITE ${POOL}.utf8 "${text}")
execute_process(COMMAND ${ICONV} -f UTF-8 -t UTF-16LE ${POOL}.utf8 OUTPUT_FILE ${POOL} RESULT_VARIABLE failed)
file(REMOVE ${POOL}.utf8)
if(failed)
    file(REMOVE ${POOL})
    message(FATAL_ERROR "A source of the string pool is not valid UTF-8")
endif()
