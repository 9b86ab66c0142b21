// SPDX-License-Identifier: MIT
// The entry of a .COM program: DOS loads it at offset 100h of one segment
// with CS, DS, ES and SS all that segment and SP near its top. The
// compiled code addresses the stack through ESP, whose upper half DOS
// does not promise to be zero. DOS hands a .COM program all free memory;
// only the 64 KiB segment is kept, so a program it starts finds room.
asm(R"(
        .section .text.start, "ax"
        .globl _start
_start:
        movzwl  %sp, %esp
        cld
        movw    $__bss_start, %di
        movw    $__bss_end, %cx
        subw    %di, %cx
        xorb    %al, %al
        rep stosb
        movb    $0x4A, %ah
        movw    $0x1000, %bx
        int     $0x21
        calll   dos_start
        hlt
        .text
)");
