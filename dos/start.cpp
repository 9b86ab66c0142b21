// SPDX-License-Identifier: MIT
// The entry of a DOS program, .COM or small-model .EXE alike. DOS starts
// either with DS and ES at the program segment prefix and SS at the
// program's data: for a .COM the one segment of everything, for the .EXE
// the data segment its header names.
//
// Up to the processor check, only 8086 instructions: on an 8086, 8088 or
// 286 the program says what it needs and ends with ERRORLEVEL 3 rather
// than crash in the 386 code the compiler makes. Before that, with
// interrupts off and so before anything is pushed, the stack is put inside
// the memory DOS gave: a .COM may be given less than its 64 KiB segment
// with SP at the segment's top all the same. A program given less than
// its segment ends, with ERRORLEVEL 3 and a line, having written nothing
// outside its block.
//
// Then DS and ES become the data segment, where the compiled code finds its
// data and stack alike. The compiled code addresses the stack through ESP,
// whose upper half DOS does not promise to be zero. The uninitialised data
// is zeroed, and the program keeps its memory up to the data segment's end
// (INT 21h AH=4Ah), so a program it starts finds room.
//
// The FLAGS test of the processor: bits 12 to 15 cannot be cleared on an
// 8086 or 8088, and cannot be set in real mode on a 286; a 386 sets IOPL
// and NT (bits 12 to 14) as asked.
asm(R"(
        .section .text.start, "ax"
        .globl _start
_start:
        cli
        movw    %ss, %ax
        movw    %es:2, %dx
        subw    %ax, %dx
        cmpw    $0x1000, %dx
        jae     1f
        movb    $4, %cl
        shlw    %cl, %dx
        movw    %dx, %sp
        sti
        movw    $dos_short_of_memory, %dx
        jmp     dos_refuse
1:
        sti
        pushfw
        popw    %cx
        movw    %cx, %ax
        andw    $0x0FFF, %ax
        pushw   %ax
        popfw
        pushfw
        popw    %ax
        andw    $0xF000, %ax
        cmpw    $0xF000, %ax
        je      2f
        movw    %cx, %ax
        orw     $0x7000, %ax
        pushw   %ax
        popfw
        pushfw
        popw    %ax
        pushw   %cx
        popfw
        testw   $0x7000, %ax
        jnz     3f
2:
        movw    $dos_needs_386, %dx
dos_refuse:
        pushw   %ss
        popw    %ds
        movb    $0x09, %ah
        int     $0x21
        movw    $0x4C03, %ax
        int     $0x21
3:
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
        movw    $dos_short_of_memory, %dx
        jc      dos_refuse
        calll   dos_start
        hlt

        .section .rodata.start, "a"
dos_needs_386:
        .ascii  "This program needs a 386 or later processor.\r\n$"
dos_short_of_memory:
        .ascii  "Not enough free memory for this program.\r\n$"
        .text
)");
