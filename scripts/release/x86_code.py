"""The 32-bit program's machine code as capstone decodes it, and the one
question check-hardening.py asks of all of it: could any instruction
register an SEH handler?

On 32-bit Windows the fs segment is the thread's information block; its
first field (fs:0) is the head of the thread's list of SEH handlers, and the
field at fs:0x18 is the block's own address (its self-pointer). A handler is
registered by writing the head, through fs or through the self-pointer, or
by writing into a record of the list. So:

- every instruction that uses fs must be one of a short list of reads
  (FS_READS): a load into a general register or a comparison; anything else
  (a store, push, pop, lods, xchg, add ... with an fs operand in any
  addressing, a load of the fs register itself) fails;
- a load of the self-pointer or of the list's head (fs:0x18, fs:0, or fs
  through a register, which could be either) is followed through the code
  after it, along every branch, until what holds it is overwritten. It is
  held in registers and in stack slots (a push, a store at a known offset
  from esp); every instruction that reads it, by the registers and operands
  the decoder names, implicit ones included (lods, push, pop, xchg, mul...),
  hands it on to everything that instruction writes. Memory reached through
  it may only be read by one of READS, whose value the check follows (a
  pointer when it is read from a field that holds one: at offset 0 or 0x18,
  or at an offset not known); anything else that touches that memory, and
  anything that would take the pointer out of sight (a store where no slot
  is followed, a call or return while it is in a register that carries
  arguments or results or on the stack, an indirect jump, a move of the
  stack pointer by an amount not known while a slot holds it) fails.

The decoder's facts are used as it gives them, with two exceptions where
capstone 4's tables are known to be wrong: it marks the memory operand of
several instructions that write memory (rol, setcc, cmpxchg, movnti, fst,
movq to memory and more) as read only, so no memory operand is taken for a
mere read unless the instruction is one of READS; and it leaves out a few
register facts, which DECODER_GAPS adds.
"""
import sys

try:
    import capstone
    from capstone import x86
except ImportError:
    sys.exit("FAIL: python3-capstone is not installed (scripts/deps/install-packages.sh installs it)")

# The reads of the thread block through fs that the check lets through;
# any other use of fs fails. (name, instruction ids)
FS_READS = [
    ("a load into a register", {x86.X86_INS_MOV, x86.X86_INS_MOVZX, x86.X86_INS_MOVSX}),
    ("a comparison", {x86.X86_INS_CMP, x86.X86_INS_TEST}),
]
FS_LOADS = FS_READS[0][1]
# The instructions that may read memory that holds the pointer or that is
# reached through it: each writes what it read to a register (or, push, to
# the stack), or only to the flags, where the check follows it. A memory
# operand of any other instruction there fails.
READS = FS_LOADS | FS_READS[1][1] | {
    x86.X86_INS_PUSH, x86.X86_INS_POP, x86.X86_INS_LODSB, x86.X86_INS_LODSW, x86.X86_INS_LODSD,
    x86.X86_INS_ADD, x86.X86_INS_ADC, x86.X86_INS_SUB, x86.X86_INS_SBB, x86.X86_INS_AND,
    x86.X86_INS_OR, x86.X86_INS_XOR, x86.X86_INS_IMUL}
# Fields of the thread block that hold the self-pointer (0x18) or the head
# of the SEH list (0); in a record of the list, 0 is the next record.
POINTER_FIELDS = (0x0, 0x18)
# Register facts that capstone 4 leaves out: (reads its destination,
# registers also read, registers also written). cmpxchg compares its
# destination with eax and loads eax from it when they differ; bsf, bsr,
# lar and lsl leave their destination as it was on some inputs, and adox
# adds into it; enter pushes ebp and moves esp.
DECODER_GAPS = {
    x86.X86_INS_CMPXCHG: (True, {x86.X86_REG_EAX}, {x86.X86_REG_EAX}),
    x86.X86_INS_BSF: (True, set(), set()),
    x86.X86_INS_BSR: (True, set(), set()),
    x86.X86_INS_LAR: (True, set(), set()),
    x86.X86_INS_LSL: (True, set(), set()),
    x86.X86_INS_ADOX: (True, set(), set()),
    x86.X86_INS_ENTER: (False, {x86.X86_REG_ESP, x86.X86_REG_EBP}, {x86.X86_REG_ESP, x86.X86_REG_EBP}),
}
# Zeroing idioms: the result does not depend on the register's value.
ZEROING = {x86.X86_INS_XOR, x86.X86_INS_SUB, x86.X86_INS_SBB}

EAX, ECX, EDX, ESP = x86.X86_REG_EAX, x86.X86_REG_ECX, x86.X86_REG_EDX, x86.X86_REG_ESP
ARGUMENT_REGISTERS = {EAX, ECX, EDX}  # regparm, fastcall and thiscall pass arguments in them
RESULT_REGISTERS = {EAX, EDX}
# What carries no pointer: the flags, the instruction pointer, the x87 status.
NOT_CARRIERS = {x86.X86_REG_EFLAGS, x86.X86_REG_EIP, x86.X86_REG_FPSW, x86.X86_REG_INVALID}
GENERAL = {}  # every general register, by the id of its 32 bits
for _full, _parts in ((EAX, "AX AL AH"), (x86.X86_REG_EBX, "BX BL BH"), (ECX, "CX CL CH"), (EDX, "DX DL DH"),
                      (x86.X86_REG_ESI, "SI SIL"), (x86.X86_REG_EDI, "DI DIL"), (x86.X86_REG_EBP, "BP BPL"),
                      (ESP, "SP SPL")):
    GENERAL[_full] = _full
    for _part in _parts.split():
        GENERAL[getattr(x86, "X86_REG_" + _part)] = _full

READ, WRITE = capstone.CS_AC_READ, capstone.CS_AC_WRITE
FS_PREFIX = 0x64


def full(register):
    return GENERAL.get(register, register)


class Memory:
    """A memory operand: segment, the address's registers (by their 32
    bits), displacement, size in bytes and the decoder's access."""

    def __init__(self, operand):
        m = operand.mem
        self.segment, self.displacement, self.size, self.access = m.segment, m.disp, operand.size, operand.access
        self.registers = {full(r) for r in (m.base, m.index) if r}
        self.stack_offset = m.disp if m.base == ESP and not m.index else None  # from esp before the instruction


class Instruction:
    """One decoded instruction, with what the check reads of it."""

    def __init__(self, insn):
        self.address, self.size, self.id = insn.address, insn.size, insn.id
        self.text = ("%s %s" % (insn.mnemonic, insn.op_str)).strip()
        self.is_data = insn.id == x86.X86_INS_INVALID  # bytes that the decoder skipped
        self.memory, self.immediates = [], []
        self.registers = []  # [(register, access)] of the explicit register operands
        self.groups, self.fs_prefix, self.first_size = set(), False, 4
        self.implicit_reads, self.implicit_writes, self.named = set(), set(), set()
        if self.is_data:
            return
        self.groups = set(insn.groups)
        self.fs_prefix = insn.prefix[1] == FS_PREFIX
        self.first_size = insn.operands[0].size if insn.operands else 4
        for o in insn.operands:
            if o.type == x86.X86_OP_MEM:
                self.memory.append(Memory(o))
            elif o.type == x86.X86_OP_REG:
                self.registers.append((o.reg, o.access))
            elif o.type == x86.X86_OP_IMM:
                self.immediates.append(o.imm)
        read, written = insn.regs_access()
        self.implicit_reads, self.implicit_writes = set(insn.regs_read), set(insn.regs_write)
        self.named = set(read) | set(written)  # every register it reads or writes, as the decoder has it

    def __str__(self):
        return "%x: %s" % (self.address, self.text)

    def uses_fs(self):
        return (self.fs_prefix or any(m.segment == x86.X86_REG_FS for m in self.memory)
                or any(r == x86.X86_REG_FS for r, _ in self.registers)
                or x86.X86_REG_FS in self.named)

    def is_call(self):
        return capstone.CS_GRP_CALL in self.groups

    def is_return(self):
        return bool(self.groups & {capstone.CS_GRP_RET, capstone.CS_GRP_IRET})

    def is_jump(self):
        """Any jump, conditional or not (loop and jecxz among them)."""
        return bool(self.groups & {capstone.CS_GRP_JUMP, x86.X86_GRP_BRANCH_RELATIVE}) and not self.is_call()

    def is_unconditional_jump(self):
        return self.id in (x86.X86_INS_JMP, x86.X86_INS_LJMP)

    def target(self):
        """The address a direct call or jump goes to, else None."""
        if (self.is_call() or self.is_jump()) and self.immediates and not self.memory and not self.registers:
            return self.immediates[0] & 0xFFFFFFFF
        return None

    def absolute_addresses(self):
        """The addresses of its memory operands that name no register."""
        return [m.displacement & 0xFFFFFFFF for m in self.memory if not m.registers]


def decode(code, address):
    """The instructions of code (bytes) loaded at address. Bytes that are no
    instruction (data that the linker put among the code, such as a
    runtime's constants) come as Instruction with is_data set, one for each
    run the decoder skips, and decoding goes on after them; raises
    ValueError when the decoder stops before the end all the same."""
    decoder = capstone.Cs(capstone.CS_ARCH_X86, capstone.CS_MODE_32)
    decoder.detail = True
    decoder.syntax = capstone.CS_OPT_SYNTAX_ATT
    decoder.skipdata = True
    found = [Instruction(insn) for insn in decoder.disasm(code, address)]
    end = found[-1].address + found[-1].size if found else address
    if end != address + len(code):
        raise ValueError("the decoder stops at 0x%x, before the end of the code at 0x%x" % (end, address + len(code)))
    return found


def fs_read(ins):
    """The name of the harmless read of fs that the instruction is, else None."""
    fs = [m for m in ins.memory if m.segment == x86.X86_REG_FS]
    if len(fs) != 1 or len(ins.memory) != 1 or any(r == x86.X86_REG_FS for r, _ in ins.registers):
        return None
    if fs[0].access != READ:
        return None
    for name, ids in FS_READS:
        if ins.id not in ids:
            continue
        if ids is FS_LOADS and not (len(ins.registers) == 1 and ins.registers[0][0] in GENERAL):
            return None
        return name
    return None


def is_pointer_field(memory, held):
    """Whether a read of the memory operand may give the self-pointer or a
    pointer into the SEH list."""
    return bool(memory.registers - held) or memory.displacement in POINTER_FIELDS


def seh_registrations(instructions):
    """[(instruction, why)] for every instruction that could register an SEH handler."""
    at = {ins.address: k for k, ins in enumerate(instructions)}
    found = []
    for k, ins in enumerate(instructions):
        if not ins.uses_fs():
            continue
        if fs_read(ins) is None:
            found.append((ins, "uses the fs segment (the thread's information block), and is none of its known "
                          "reads (%s)" % ", ".join(name for name, _ in FS_READS)))
            continue
        if ins.id in FS_LOADS and is_pointer_field(ins.memory[0], set()):
            register = full(ins.registers[0][0])
            if register == ESP:
                found.append((ins, "loads the thread block's self-pointer or SEH list into the stack pointer"))
                continue
            problem = follow_pointer(instructions, at, k + 1, {register})
            if problem:
                found.append((problem[0], "%s, loaded at %s" % (problem[1], ins)))
    return found


def names(registers):
    return ", ".join(sorted(capstone.Cs(capstone.CS_ARCH_X86, capstone.CS_MODE_32).reg_name(r) for r in registers))


def follow_pointer(instructions, at, start, registers, limit=10000):
    """Follows the registers and stack slots that hold the self-pointer or
    the SEH list's head (or an address derived from them) from instruction
    start along every path until each is overwritten; returns (instruction,
    why) for the first thing that writes through them or takes them out of
    sight, else None."""
    pending, seen = [(start, frozenset(registers), frozenset())], set()
    while pending:
        k, held, slots = pending.pop()
        while (held or slots) and (k, held, slots) not in seen:
            seen.add((k, held, slots))
            limit -= 1
            if limit == 0 or k >= len(instructions):
                return instructions[min(k, len(instructions) - 1)], "the pointer cannot be followed that far"
            ins = instructions[k]
            if ins.is_data:
                return ins, "the pointer is held where the code runs into bytes that are no instruction"
            if not (ins.is_call() or ins.is_return() or ins.is_jump()):
                held, slots, problem = step(ins, held, slots)
                if problem:
                    return ins, problem
                k += 1
                continue
            problem = branch_problem(ins, held, slots)
            if problem:
                return ins, problem
            if ins.is_return():
                break
            if ins.is_jump():
                target = ins.target()
                if target not in at:
                    return ins, "a jump to 0x%x, where no instruction of the code starts" % target
                if ins.is_unconditional_jump():
                    k = at[target]
                    continue
                pending.append((at[target], held, slots))
            k += 1
    return None


def branch_problem(ins, held, slots):
    """Why a call, return or jump takes the pointer out of sight, or None."""
    through = {full(r) for r, _ in ins.registers}.union(*(m.registers for m in ins.memory))
    if ins.is_return():
        if held & RESULT_REGISTERS:
            return "returns the pointer"
        if slots:
            return "returns while the pointer is on the stack"
    elif ins.is_call():
        if through & held:
            return "a call through the pointer"
        if held & ARGUMENT_REGISTERS:
            return "a call while the pointer is in %s, which may pass it on" % names(held)
        if slots:
            return "a call while the pointer is on the stack, which may pass it on"
    elif ins.target() is None:
        return "an indirect jump while the pointer is held"
    return None


def overlaps(slots, offset, size):
    return any(offset < s + 4 and s < offset + size for s in slots)


def stack_size(ins):
    """How many bytes a push or pop moves: 2 for a 16-bit operand, else 4
    (a segment register takes 4 too)."""
    segment = any(r not in GENERAL for r, _ in ins.registers)
    return 2 if ins.first_size == 2 and not segment else 4


def step(ins, held, slots):
    """(the registers and stack slots that hold the pointer after a data
    instruction, a problem or None)."""
    if ins.id == x86.X86_INS_NOP:
        return held, slots, None  # its operands are never reached
    is_push, is_pop = ins.id == x86.X86_INS_PUSH, ins.id == x86.X86_INS_POP
    moved = stack_size(ins) if is_push or is_pop else None

    # Memory: whether it reads the pointer, from a slot or through it.
    loaded = False
    memory = [] if ins.id == x86.X86_INS_LEA else ins.memory
    for m in memory:
        offset = m.stack_offset
        if offset is not None and is_pop:
            offset += moved  # pop's destination is addressed after esp moved
        through = bool(m.registers & held) and m.segment != x86.X86_REG_FS
        on_slot = offset is not None and overlaps(slots, offset, m.size)
        # While a slot holds the pointer, memory not addressed from esp may be that slot.
        elsewhere = bool(slots) and offset is None and not through
        if not (through or on_slot or elsewhere):
            continue
        if ins.id in READS and m.access == READ:
            loaded = loaded or on_slot or elsewhere or is_pointer_field(m, held)
        elif ins.id in (x86.X86_INS_MOV, x86.X86_INS_POP) and m.access == WRITE and not through:
            pass  # a store: what it stores decides below
        elif through and m.access & WRITE:
            return held, slots, "writes through the thread block's self-pointer or SEH list"
        elif through:
            return held, slots, ("reaches the thread block or the SEH list through the pointer, and is none of the "
                                 "reads that the check follows")
        else:
            return held, slots, "reaches what may be the pointer on the stack, and is none of the reads the check follows"
    if is_pop and overlaps(slots, 0, moved):
        loaded = True

    # Registers: the values it reads and the registers it writes, implicit
    # ones included (an address register of a string instruction among them,
    # which reads memory through it and moves it on).
    reads_destination, gap_reads, gap_writes = DECODER_GAPS.get(ins.id, (False, set(), set()))
    reads = {r for r, access in ins.registers if access & READ or not access} | gap_reads | ins.implicit_reads
    if reads_destination and ins.registers:
        reads.add(ins.registers[-1][0])
    if (ins.id in ZEROING and len(ins.registers) == 2 and not ins.memory
            and ins.registers[0][0] == ins.registers[1][0] and ins.registers[0][0] in GENERAL):
        reads = set()
    writes = {r for r, access in ins.registers if access & WRITE or not access} | ins.implicit_writes | gap_writes
    values = {full(r) for r in reads} - NOT_CARRIERS
    if ins.id == x86.X86_INS_LEA:
        values |= ins.memory[0].registers
    written = {full(r) for r in writes} - NOT_CARRIERS
    derived = loaded or bool(values & held)

    after_held, after_slots = set(held), set(slots)
    if derived:
        stored = is_push
        for m in memory:
            if ins.id in READS and m.access == READ:
                continue
            if ins.id != x86.X86_INS_MOV or m.stack_offset is None:
                return held, slots, "stores the pointer where it cannot be followed"
            after_slots.add(m.stack_offset)
            stored = True
        if ESP in written and (sets_esp(ins) or not (is_push or is_pop)):
            return held, slots, "moves the stack pointer to the pointer, or pushes it where it cannot be followed"
        if not written - {ESP} and not stored and x86.X86_REG_EFLAGS not in writes:
            return held, slots, "reads the pointer, and the decoder names nothing that it writes"
        after_held |= written - {ESP}
    else:
        # A whole register written, by a value of something else, no longer holds it.
        after_held -= {r for r in writes if r in GENERAL and r == full(r)} - values
        for m in memory:
            if ins.id == x86.X86_INS_MOV and m.access == WRITE and m.stack_offset is not None and m.size >= 4:
                after_slots.discard(m.stack_offset)
    if ESP in after_held:
        return held, slots, "moves the stack pointer to the pointer"

    # The stack: slots are counted from esp, which push and pop move.
    delta = None if sets_esp(ins) else -moved if is_push else moved if is_pop else None
    delta = moves_esp_by(ins) if delta is None else delta
    if delta is not None:
        after_slots = {s - delta for s in after_slots}
        if is_push:
            after_slots.discard(0)
            if derived:
                after_slots.add(0)
    elif ESP in written and after_slots:
        return held, slots, "moves the stack pointer by an amount not known while the pointer is on the stack"
    return frozenset(after_held), frozenset(after_slots), None


def sets_esp(ins):
    """Whether esp is a register operand that the instruction writes (pop
    %esp, mov, xchg...), not only the stack pointer that it moves."""
    return any(full(r) == ESP and (access & WRITE or not access) for r, access in ins.registers)


def moves_esp_by(ins):
    """How far an add or sub of a constant, or a lea from esp, moves esp; else None."""
    if not ins.registers or ins.registers[-1][0] != ESP:
        return None
    if ins.id in (x86.X86_INS_ADD, x86.X86_INS_SUB) and len(ins.immediates) == 1 and len(ins.registers) == 1:
        return ins.immediates[0] if ins.id == x86.X86_INS_ADD else -ins.immediates[0]
    if ins.id == x86.X86_INS_LEA and ins.memory[0].registers == {ESP} and ins.memory[0].stack_offset is not None:
        return ins.memory[0].displacement
    return None
