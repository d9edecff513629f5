; An MMC1 program (64 KB PRG, four 16 KB banks) for the translator's
; descent without a profile. It runs, in order: a call whose routine reads
; the bytes placed after the JSR and goes on past them; a routine that saves
; and restores registers on the stack; a jump through a pointer in RAM; a
; return address pushed by hand and taken by RTS; a call into 16 KB bank 1,
; mapped at $C000 for it. The verdict goes out by the $6000 protocol.
; Bank 2 holds the addresses the test looks up, and vectors that point
; outside the 16 KB it would occupy at $C000.

.segment "HEADER"
    .byte "NES", $1A
    .byte 4             ; 64 KB PRG
    .byte 0             ; CHR RAM
    .byte $10, $00      ; board 1
    .byte 1             ; 8 KB work RAM
    .byte 0, 0, 0, 0, 0, 0, 0

.segment "ZEROPAGE"
ptr:        .res 2
count:      .res 1
far_result: .res 1

; 16 KB bank 0 at $8000 (slots 0-3) in both PRG modes used here.
.segment "MAIN"
main:
    lda #0
    sta count
    sta far_result
    jsr test_inline
    jsr test_balanced
    jsr test_indirect
    jsr test_rts_trick
    jsr test_far
    ldx #0
    lda count
    cmp #4
    bne @fail
    lda far_result
    cmp #$5A
    bne @fail
@copy_pass:
    lda pass_text,x
    sta $6004,x
    beq @report
    inx
    bne @copy_pass
@fail:
    lda fail_text,x
    sta $6004,x
    beq @report
    inx
    bne @fail
@report:
    lda #$DE
    sta $6001
    lda #$B0
    sta $6002
    lda #$61
    sta $6003
    lda count
    eor #4
    sta $6000
@done:
    jmp @done

; The bytes after the JSR are data: read as code they would call `bait`
; and jump to `bait2`.
test_inline:
    jsr skip_inline
inline_data:
    .byte $20, <bait, >bait, $4C, <bait2, >bait2, 0
after_data:
    inc count
    rts

test_balanced:
    jsr balanced
after_balanced:
    inc count
    rts

test_indirect:
    lda #<ind_target
    sta ptr
    lda #>ind_target
    sta ptr+1
    jmp (ptr)

test_rts_trick:
    lda #>(rts_target - 1)
    pha
    lda #<(rts_target - 1)
    pha
    rts
rts_target:
    inc count
    rts

; PRG mode 2 (first 16 KB fixed at $8000, $C000 switched), bank 1 at $C000,
; the call, then bank 0 in the register and mode 3 back: $8000 takes the
; register's bank and $C000 the last one.
test_far:
    lda #$08
    jsr set_control
    lda #1
    jsr set_prg
    jsr far
    lda #0
    jsr set_prg
    lda #$0C
    jsr set_control
    rts

set_control:
    ldx #$80
    stx $8000
    ldx #5
@bit:
    sta $8000
    lsr a
    dex
    bne @bit
    rts

set_prg:
    ldx #5
@bit:
    sta $E000
    lsr a
    dex
    bne @bit
    rts

bait:
    inc count
    rts
bait2:
    inc count
    rts
ind_target:
    inc count
    rts

pass_text: .byte "descent fixture passed", 10, 0
fail_text: .byte "descent fixture: a routine did not run", 10, 0

; 16 KB bank 1: reached at $E000 only while mapped at $C000.
.segment "FAR"
far_reset:
    jsr far
    jmp far_reset
far:
    lda #$5A
    jsr far_helper
    rts

.segment "FARTOP"
far_nmi:
    rti
far_helper:
    sta far_result
    rts

; Its IRQ handler would be one the program places in RAM.
.segment "FARVEC"
    .word far_nmi, far_reset, $0300

; 16 KB bank 2: the table of addresses, and vectors below $C000.
.segment "TABLE"
    .word inline_data, after_data, bait, bait2, after_balanced, ind_target, rts_target
    .word far_reset, far, far_nmi, far_helper, main, skip_inline

.segment "BADVEC"
    .word $BFF0, $BFF0, $BFF0

; 16 KB bank 3, fixed at $C000 at power-on.
.segment "FIXED"
reset:
    sei
    cld
    ldx #$FF
    txs
    lda #0
    sta $2000
    sta $2001
    jmp main

; Takes the return address, skips the zero-ended bytes after the JSR and
; goes on after them.
skip_inline:
    pla
    sta ptr
    pla
    sta ptr+1
    ldy #1
@scan:
    lda (ptr),y
    beq @end
    iny
    bne @scan
@end:
    tya
    sec
    adc ptr
    sta ptr
    lda ptr+1
    adc #0
    sta ptr+1
    jmp (ptr)

; Saves and restores A and X: its pulls only undo its own pushes.
balanced:
    pha
    txa
    pha
    ldx #3
@wait:
    dex
    bne @wait
    pla
    tax
    pla
    rts

nmi:
irq:
    rti

.segment "VECTORS"
    .word nmi, reset, irq
