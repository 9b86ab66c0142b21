// SPDX-License-Identifier: MIT
// A DOS tool for the DOSBox-X check, in 8086 instructions alone, so that
// it runs on the processors the programs refuse: writes the colour text
// buffer's 4,000 bytes (page 0, character and attribute for each cell) to
// the file its command tail names, and ends with ERRORLEVEL 0, or 1 when
// the file could not be written.
//
//   SCREEN NAME
//
// A .COM of its own, without the programs' start-up code and runtime: DOS
// starts it with CS, DS and ES at its program segment prefix, where the
// command tail is (its length at 80h, its text from 81h).
asm(R"(
        .section .text.start, "ax"
        .globl _start
_start:
        movw    $0x81, %si
        cld
1:
        lodsb
        cmpb    $0x20, %al
        je      1b
        decw    %si
        movw    %si, %dx
2:
        lodsb
        cmpb    $0x20, %al
        ja      2b
        movb    $0, -1(%si)
        movb    $0x3C, %ah
        xorw    %cx, %cx
        int     $0x21
        jc      3f
        movw    %ax, %bx
        pushw   %ds
        movw    $0xB800, %ax
        movw    %ax, %ds
        xorw    %dx, %dx
        movw    $4000, %cx
        movb    $0x40, %ah
        int     $0x21
        popw    %ds
        jc      3f
        movb    $0x3E, %ah
        int     $0x21
        jc      3f
        movw    $0x4C00, %ax
        int     $0x21
3:
        movw    $0x4C01, %ax
        int     $0x21
        .text
)");
