# wick_embed(<target> <symbol> <file>): links the bytes of <file> into <target> as
# `<symbol>_begin` / `<symbol>_end` (see src/support/embedded.h). The assembler's .incbin
# copies the file verbatim, so even the 1 MiB tray image costs no compile time.
enable_language(ASM)

function(wick_embed target symbol file)
  set(asm "${CMAKE_CURRENT_BINARY_DIR}/embed_${symbol}.S")
  file(CONFIGURE OUTPUT "${asm}" CONTENT "\
    .section .rodata.${symbol},\"a\",@progbits
    .balign 16
    .global ${symbol}_begin
${symbol}_begin:
    .incbin \"${file}\"
    .global ${symbol}_end
${symbol}_end:
    .byte 0
    .section .note.GNU-stack,\"\",@progbits
")
  set_source_files_properties("${asm}" PROPERTIES OBJECT_DEPENDS "${file}")
  target_sources(${target} PRIVATE "${asm}")
endfunction()

# wick_bake(<mode> <input> <output> [args...]): runs tools/bake at build time.
function(wick_bake mode input output)
  add_custom_command(OUTPUT "${output}"
    COMMAND bake ${mode} "${input}" "${output}" ${ARGN}
    DEPENDS bake "${input}"
    COMMENT "Baking ${input}")
endfunction()
