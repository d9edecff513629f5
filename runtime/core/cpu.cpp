// The 6502's interrupt logic: power-on, the NMI edge detector, the
// interrupt sequence with NMI hijacking, and the JAM state.
#include "runtime/core/cpu.h"

#include "runtime/core/clock.h"
#include "runtime/core/cpu_cycle.h"
#include "runtime/core/loops.h"
#include "runtime/core/record_fields.h"

cpu_state cpu;

// A plain read cycle without interrupt poll.
static inline uint8_t bus_read(uint16_t addr, bool last) {
    hw_cycle_start(addr, HW_READ);
    uint8_t value = hw_read(addr);
    hw_cycle_finish(last);
    return value;
}

static inline void bus_write(uint16_t addr, uint8_t value) {
    hw_cycle_start(addr, HW_WRITE);
    hw_write(addr, value);
    hw_cycle_finish(false);
}

bool cpu_record_valid(const cpu_state &rec) {
    // The status flags, the interrupt lines and latches and the run states:
    // every byte from c to power_on_pending.
    static const cyc_record_bound flags[] = {
        {offsetof(cpu_state, c), offsetof(cpu_state, power_on_pending) + 1 - offsetof(cpu_state, c), 1},
    };
    return cyc_record_within(&rec, flags, 1);
}

void cpu_power_on() {
    cpu = cpu_state{};
    cpu.reset_pending = 1;
    cpu.power_on_pending = 1;
}

void cpu_power_on_sequence() {
    cpu.power_on_pending = 0;
    hw_cycle_start(0, HW_IDLE);
    hw_cycle_finish(false);
    cpu_interrupt(false);
}

void cpu_nmi_input(bool level) {
    if (level && cpu.nmi_line == 0) cpu.nmi_edge = 1;
    cpu.nmi_line = level ? 1 : 0;
}

void cpu_interrupt(bool brk) {
    // The sequence takes control out of any loop being watched.
    cpu_loop_leave();
    uint16_t ret;
    if (brk) {
        bus_read((uint16_t)(cpu.pc + 1), false);
        ret = (uint16_t)(cpu.pc + 2);
    } else {
        bus_read(cpu.pc, false);
        ret = cpu.pc;
    }

    // A reset runs the same sequence with its pushes turned into reads.
    // The third stack cycle polls: an NMI edge seen here takes over the
    // vector of whatever sequence is under way.
    if (cpu.reset_pending) {
        bus_read((uint16_t)(0x100 | cpu.s), false);
        cpu.s--;
        bus_read((uint16_t)(0x100 | cpu.s), false);
        cpu.s--;
        uint16_t addr = (uint16_t)(0x100 | cpu.s);
        hw_cycle_start(addr, HW_READ);
        cpu_poll(CPU_POLL_FULL);
        hw_read(addr);
        hw_cycle_finish(false);
    } else {
        bus_write((uint16_t)(0x100 | cpu.s), (uint8_t)(ret >> 8));
        cpu.s--;
        bus_write((uint16_t)(0x100 | cpu.s), (uint8_t)ret);
        cpu.s--;
        uint16_t addr = (uint16_t)(0x100 | cpu.s);
        hw_cycle_start(addr, HW_WRITE);
        cpu_poll(CPU_POLL_FULL);
        hw_write(addr, cpu_get_p(brk));
        hw_cycle_finish(false);
    }
    cpu.s--;

    uint16_t vector;
    if (cpu.nmi_pending) {
        vector = 0xFFFA;
        cpu.nmi_edge = 0;
    } else if (cpu.reset_pending) {
        vector = 0xFFFC;
    } else {
        vector = 0xFFFE;
    }
    uint8_t lo = bus_read(vector, false);
    uint8_t hi = bus_read((uint16_t)(vector + 1), true);
    cpu.pc = (uint16_t)(hi << 8 | lo);
    cpu.nmi_pending = 0;
    cpu.irq_pending = 0;
    cpu.reset_pending = 0;
    cpu.i = 1;
}

void cpu_jam() {
    bus_read((uint16_t)(cpu.pc + 1), false);
    bus_read(0xFFFF, false);
    bus_read(0xFFFE, false);
    bus_read(0xFFFE, false);
    cpu.jammed = 1;
}

void cpu_jam_cycle() { bus_read(0xFFFF, false); }
