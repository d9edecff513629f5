; An MMC3 program whose second-to-last 8 KB bank holds one position-
; independent routine that runs from $C000 in PRG mode 0 and from $8000 in
; PRG mode 1, alternately, many times. The routine sums the bank mapped at
; $A000 and switches that bank itself (a board-register store in the middle
; of its loop). Both runs must give the same sum; the verdict goes out by
; the $6000 protocol.

.segment "HEADER"
    .byte "NES", $1A
    .byte 2             ; 32 KB PRG
    .byte 0             ; CHR RAM
    .byte $40, $00      ; board 4, horizontal mirroring
    .byte 1             ; 8 KB work RAM
    .byte 0, 0, 0, 0, 0, 0, 0

.segment "ZEROPAGE"
mode:   .res 1          ; $00 or $40: the PRG mode bit of every $8000 write
sum:    .res 2
res0:   .res 2
res1:   .res 2
round:  .res 1
bad:    .res 1

; Data banks for $A000: two different patterns.
.segment "DATA0"
    .repeat 256, i
    .byte (i * 37 + 11) & $FF
    .endrepeat
.segment "DATA1"
    .repeat 256, i
    .byte (i * 91 + 5) & $FF
    .endrepeat

; The shared bank: relative branches only, so it runs at either address.
.segment "SHARED"
shared:
    lda #0
    sta sum
    sta sum+1
    ldx #0
@loop:
    txa
    eor sum
    clc
    adc $A000,x
    sta sum
    bcc @nocarry
    inc sum+1
@nocarry:
    lda sum+1
    rol a
    sta sum+1
    inx
    cpx #128
    bne @same
    ; Halfway: map the other data bank at $A000 (R7), keeping the PRG mode.
    lda #7
    ora mode
    sta $8000
    lda #1
    sta $8001
@same:
    cpx #0
    bne @loop
    rts

.segment "MAIN"
reset:
    sei
    cld
    ldx #$FF
    txs
    lda #0
    sta $2000
    sta $2001
    lda #$80
    sta $A001           ; work RAM on
    lda #0
    sta bad
    lda #100
    sta round
@again:
    ; Mode 0: the shared bank at $C000.
    lda #$00
    sta mode
    jsr map
    jsr $C000
    lda sum
    sta res0
    lda sum+1
    sta res0+1
    ; Mode 1: the shared bank at $8000.
    lda #$40
    sta mode
    jsr map
    jsr $8000
    lda sum
    cmp res0
    bne @differ
    lda sum+1
    cmp res0+1
    beq @next
@differ:
    inc bad
@next:
    dec round
    bne @again

    ldx #0
    lda bad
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
    lda bad
    beq @status
    lda #1
@status:
    sta $6000
@done:
    jmp @done

; R6 = bank 1 (at $8000 in mode 0, at $C000 in mode 1), R7 = bank 0 at $A000.
map:
    lda #6
    ora mode
    sta $8000
    lda #1
    sta $8001
    lda #7
    ora mode
    sta $8000
    lda #0
    sta $8001
    rts

nmi:
irq:
    rti

pass_text: .byte "MMC3 PRG modes passed", 10, 0
fail_text: .byte "MMC3 PRG modes: the two slots gave different sums", 10, 0

.segment "VECTORS"
    .word nmi, reset, irq
