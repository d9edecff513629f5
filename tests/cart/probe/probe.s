; Board probe: runs a script of CPU writes, reads, picture-memory accesses
; and timed IRQ windows that the test places at $E000, and leaves one result
; byte per read and per IRQ window at $0300 ($F1 counts them, $F0 = $A5 when
; the script has ended).
;
; The image is 512 KB of PRG and 256 KB of CHR. Every 4 KB PRG page holds at
; $FF0 its distance from the last page (the last page 0); every 1 KB CHR page
; is filled with its page number. The test keeps the last PRG pages and the
; first CHR pages it needs, so the tags stay true. The script page ($E000)
; and the code page ($F000) are the last 8 KB, which every probed board keeps
; at $E000-$FFFF.

OP_END       = 0  ; the script's end
OP_WRITE     = 1  ; addr.w value: STA addr
OP_READ      = 2  ; addr.w: LDA addr, one result
OP_PPU_READ  = 3  ; addr.w: the picture-memory byte at addr, one result
OP_PPU_WRITE = 4  ; addr.w value: the picture-memory byte at addr := value
OP_IRQ       = 5  ; addr.w value n k: STA addr, then 5n + (64 - k) cycles
                  ; more than the least before an IRQ window; one result,
                  ; the IRQs taken in the window
OP_FRAMES    = 6  ; n: waits for n vertical blanks
OP_NT_FILL   = 7  ; value: fills $2000-$23FF with value
OP_COUNT     = 8

ptr     = $00     ; script position
stub    = $02     ; an absolute-address instruction, then RTS
jmpvec  = $06     ; entry into the delay sled
irqs    = $08     ; IRQs taken
done    = $F0
count   = $F1
results = $0300

.segment "HEADER"
    .byte "NES", $1A, $20, $20, $00, $08, $00, $00, $00, $00, $00, $00, $00, $00

.segment "PAGES"
.repeat 126, p
    .res $FF0, $FF
    .word 127 - p
    .res $E, $FF
.endrepeat

.segment "SCRIPT"
script:
    .byte OP_END

.segment "TAG1"
    .word 1

.segment "TAG0"
    .word 0

.segment "CODE"
reset:
    sei
    cld
    ldx #$FF
    txs
    lda #0
    sta $2000
    sta $2001
    sta count
    sta irqs
    sta done
    lda #<script
    sta ptr
    lda #>script
    sta ptr+1
next:
    ldy #0
    lda (ptr),y
    cmp #OP_COUNT
    bcs op_end
    asl a
    tax
    lda ops+1,x     ; RTS jumps to the pushed address + 1
    pha
    lda ops,x
    pha
    rts
ops:
    .word op_end-1, op_write-1, op_read-1, op_ppu_read-1, op_ppu_write-1, op_irq-1, op_frames-1, op_nt_fill-1

op_end:
    lda #$A5
    sta done
forever:
    jmp forever

; The instruction A with the script's address (bytes 1-2) into the stub.
make_stub:
    sta stub
    ldy #1
    lda (ptr),y
    sta stub+1
    iny
    lda (ptr),y
    sta stub+2
    lda #$60        ; RTS
    sta stub+3
    rts

; Appends A to the results.
store:
    ldx count
    sta results,x
    inc count
    rts

; Moves the script position on by A bytes.
advance:
    clc
    adc ptr
    sta ptr
    bcc :+
    inc ptr+1
:   jmp next

; $2006 := the script's address, high byte first.
ppu_address:
    ldy #2
    lda (ptr),y
    sta $2006
    dey
    lda (ptr),y
    sta $2006
    rts

op_write:
    lda #$8D        ; STA abs
    jsr make_stub
    ldy #3
    lda (ptr),y
    jsr stub
    lda #4
    jmp advance

op_read:
    lda #$AD        ; LDA abs
    jsr make_stub
    jsr stub
    jsr store
    lda #3
    jmp advance

op_ppu_read:
    jsr ppu_address
    lda $2007       ; the read buffer's old byte
    lda $2007
    jsr store
    lda #3
    jmp advance

op_ppu_write:
    jsr ppu_address
    ldy #3
    lda (ptr),y
    sta $2007
    lda #4
    jmp advance

op_frames:
    ldy #1
    lda (ptr),y
    tax
    bit $2002
@wait:
    bit $2002
    bpl @wait
    dex
    bne @wait
    lda #2
    jmp advance

op_nt_fill:
    lda #$20
    sta $2006
    lda #$00
    sta $2006
    ldy #1
    lda (ptr),y
    ldx #0
    ldy #4
@fill:
    sta $2007
    inx
    bne @fill
    dey
    bne @fill
    lda #2
    jmp advance

op_irq:
    lda #$8D        ; STA abs
    jsr make_stub
    ldy #5
    lda (ptr),y     ; k: sled entry
    clc
    adc #<sled
    sta jmpvec
    lda #>sled
    adc #0
    sta jmpvec+1
    lda #0
    sta irqs
    ldy #4
    lda (ptr),y     ; n: delay loop count
    tax
    dey
    lda (ptr),y     ; value
    jsr stub        ; the timed write
irq_delay:
    dex             ; 5 cycles per pass, 4 for the last
    bne irq_delay
    jmp (jmpvec)
    ; Entered at byte k, the sled takes 64 - k + 3 cycles: pairs of $C9 run
    ; as CMP #$C9, and the tail runs as CMP $EA or as CMP #$C5 then NOP.
sled:
    .res 64, $C9
    .byte $C5, $EA
    cli
    nop             ; an IRQ pending at this instruction is taken after it
    sei
    lda irqs
    jsr store
    lda #6
    jmp advance
    ; A taken branch into another page would cost a cycle more per pass.
    .assert >(irq_delay) = >(sled), error, "the delay loop crosses a page"

nmi:
    rti

; Counts the IRQ and returns with IRQs masked: the board's line stays high
; until the script acknowledges it.
irq:
    pha
    txa
    pha
    inc irqs
    tsx
    lda $0103,x     ; the pushed status
    ora #$04
    sta $0103,x
    pla
    tax
    pla
    rti

.segment "VECTORS"
    .word nmi, reset, irq

.segment "CHR"
.repeat 256, q
    .res $400, q
.endrepeat
