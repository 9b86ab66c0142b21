/* SPDX-License-Identifier: MIT */
/* A .COM program: one segment, the image loaded at offset 100h after the
   program segment prefix, code then constant data then data; the zeroed
   data and the heap follow the image and the stack is at the segment's
   top. */
OUTPUT_FORMAT("binary")
OUTPUT_ARCH(i386)
ENTRY(_start)

SECTIONS
{
  . = 0x100;
  .text : {
    KEEP(*(.text.start))
    *(.text .text.*)
  }
  .rodata : { *(.rodata .rodata.*) }
  .init_array : {
    __init_array_start = .;
    KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
    KEEP(*(.init_array .ctors))
    __init_array_end = .;
  }
  .data : { *(.data .data.*) }
  __image_end = .;
  .bss (NOLOAD) : {
    __bss_start = .;
    *(.bss .bss.*)
    *(COMMON)
    __bss_end = .;
  }
  . = ALIGN(16);
  __heap_start = .;
  ASSERT(__heap_start < 0xC000, "the program leaves too little of its 64 KiB segment for heap and stack")

  /DISCARD/ : {
    *(.eh_frame) *(.eh_frame_hdr) *(.comment) *(.note .note.*) *(.fini_array*) *(.dtors)
  }
}
