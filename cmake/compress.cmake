# quorv_add_compressed: a file compressed at build time, as packages ship them.
find_program(GZIP_PROGRAM gzip REQUIRED)

# No name or time stamp in the gzip header, so that the same file always
# gives the same bytes.
function(quorv_add_compressed target source output)
  add_custom_command(OUTPUT ${output}
    COMMAND ${GZIP_PROGRAM} -n -9 -c ${source} > ${output}
    DEPENDS ${source}
    COMMENT "Compressing ${source}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${output})
endfunction()
