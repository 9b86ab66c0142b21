// SPDX-License-Identifier: MIT
// The entry of a DOS program, .COM or small-model .EXE alike. DOS starts
// either with ES at the program segment prefix and SS at the program's
// data: for a .COM the one segment of everything, for the .EXE the data
// segment its header names. DS and ES become that data segment, where the
// compiled code finds its data and stack alike. The compiled code
// addresses the stack through ESP, whose upper half DOS does not promise
// to be zero. The uninitialised data is zeroed, and the program keeps its
// memory up to the data segment's end, so a program it starts finds room.
asm(R"(
        .section .text.start, "ax"
        .globl _start
_start:
        movw    %es, %bx
        movw    %ss, %ax
        movw    %ax, %ds
        movw    %ax, %es
        movzwl  %sp, %esp
        cld
        movw    $__bss_start, %di
        movw    $__bss_end, %cx
        subw    %di, %cx
        xorb    %al, %al
        rep stosb
        movw    %bx, dos_psp_segment
        movw    %ss, %ax
        addw    $0x1000, %ax
        subw    %bx, %ax
        movw    %bx, %es
        movw    %ax, %bx
        movb    $0x4A, %ah
        int     $0x21
        movw    %ds, %ax
        movw    %ax, %es
        calll   dos_start
        hlt
        .text
)");
