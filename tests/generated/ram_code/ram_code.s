; A program that runs most of its work from RAM. It copies three routines
; into CPU RAM and calls them every round with the NMI on:
;   $0300 sums a table (its CLC is patched to SEC and back every 16 rounds,
;         a store of one byte into code that has run);
;   $0400 copies a block through pointers (stores at run-time addresses);
;   $0500 counts in its own operand (a store into its own code).
; The results go to zero page and $0600-$06FF, which the machine hash sees.

.segment "HEADER"
    .byte "NES", $1A
    .byte 1             ; 16 KB PRG
    .byte 0             ; CHR RAM
    .byte $00, $00      ; board 0
    .byte 0, 0, 0, 0, 0, 0, 0, 0

.segment "ZEROPAGE"
table:  .res 8
sums:   .res 8
src:    .res 2
dst:    .res 2
round:  .res 1
frames: .res 1

.segment "MAIN"
reset:
    sei
    cld
    ldx #$FF
    txs
    lda #0
    sta $2000
    sta $2001
    bit $2002
@vbl1:
    bit $2002
    bpl @vbl1
@vbl2:
    bit $2002
    bpl @vbl2

    ; The three routines into RAM.
    ldx #0
@copy:
    lda ra_src, x
    sta $0300, x
    lda rb_src, x
    sta $0400, x
    lda rc_src, x
    sta $0500, x
    inx
    cpx #32
    bne @copy

    ldx #7
@init:
    txa
    asl
    adc #3
    sta table, x
    dex
    bpl @init
    lda #<table
    sta src
    lda #>table
    sta src+1
    lda #$00
    sta dst
    lda #$06
    sta dst+1

    lda #$80
    sta $2000           ; NMI on

main:
    jsr $0300
    jsr $0400
    jsr $0500
    inc round
    lda round
    and #$0F
    bne @same
    ; Patch the sum routine: CLC <-> SEC.
    lda ra_carry
    eor #$20
    sta ra_carry
@same:
    lda round
    and #$3F
    sta dst             ; the copy goes somewhere else every round
    jmp main

nmi:
    inc frames
    rti

irq:
    rti

; The sum routine, run at $0300.
ra_src:
.org $0300
    ldx #0
    lda #0
ra_carry:
    clc
@add:
    adc table, x
    sta sums, x
    inx
    cpx #8
    bne @add
    rts
ra_end:
.reloc
    .res 32 - (ra_end - $0300), $EA

; The block copy, run at $0400.
rb_src:
.org $0400
    ldy #15
@loop:
    lda (src), y
    sta (dst), y
    dey
    bpl @loop
    rts
rb_end:
.reloc
    .res 32 - (rb_end - $0400), $EA

; The self-counting routine, run at $0500: its LDA operand is its counter.
rc_src:
.org $0500
rc_count:
    lda #0
    clc
    adc #1
    sta rc_count + 1
    rts
rc_end:
.reloc
    .res 32 - (rc_end - $0500), $EA

.segment "VECTORS"
    .word nmi, reset, irq
