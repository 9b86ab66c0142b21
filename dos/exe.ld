/* SPDX-License-Identifier: MIT */
/* A small-model .EXE: a header of 32 bytes with no relocations, the code
   in a segment of its own from offset 0, then the data segment: constant
   data, data, the zeroed data, the heap and at its top the stack. The
   header asks DOS for the whole 64 KiB data segment; the start-up code
   sets DS and ES to the SS it names. */
OUTPUT_FORMAT("binary")
OUTPUT_ARCH(i386)
ENTRY(_start)

SECTIONS
{
  .header 0 : AT(0) {
    SHORT(0x5A4D)                          /* "MZ" */
    SHORT(__file_size % 512)               /* bytes in the last page */
    SHORT((__file_size + 511) / 512)       /* pages of 512 bytes */
    SHORT(0)                               /* relocations */
    SHORT(__header_size / 16)              /* header paragraphs */
    SHORT(__extra_paragraphs)              /* least memory past the image */
    SHORT(__extra_paragraphs)              /* most memory past the image */
    SHORT(__code_paragraphs)               /* SS, from the image's start */
    SHORT(0xFFFE)                          /* SP */
    SHORT(0)                               /* checksum */
    SHORT(_start)                          /* IP */
    SHORT(0)                               /* CS, from the image's start */
    SHORT(0x1C)                            /* relocation table */
    SHORT(0)                               /* overlay */
    . = 0x20;
  }
  __header_size = 0x20;

  .text 0 : AT(__header_size) {
    KEEP(*(.text.start))
    *(.text .text.*)
    . = ALIGN(16);
  }
  __code_paragraphs = SIZEOF(.text) / 16;

  .data 0 : AT(__header_size + SIZEOF(.text)) {
    *(.rodata .rodata.*)
    . = ALIGN(4);
    __init_array_start = .;
    KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
    KEEP(*(.init_array .ctors))
    __init_array_end = .;
    *(.data .data.*)
  }
  __file_size = __header_size + SIZEOF(.text) + SIZEOF(.data);
  __extra_paragraphs = (0x10000 - SIZEOF(.data)) / 16;

  .bss (NOLOAD) : {
    __bss_start = .;
    *(.bss .bss.*)
    *(COMMON)
    __bss_end = .;
  }
  . = ALIGN(16);
  __heap_start = .;
  ASSERT(SIZEOF(.text) <= 0x10000, "the code is larger than its 64 KiB segment")
  ASSERT(__heap_start < 0xC000, "the data leaves too little of its 64 KiB segment for heap and stack")

  /DISCARD/ : {
    *(.eh_frame) *(.eh_frame_hdr) *(.comment) *(.note .note.*) *(.fini_array*) *(.dtors)
  }
}
