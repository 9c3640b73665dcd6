"""The 32-bit program's machine code as objdump disassembles it (AT&T
syntax), and the one question check-hardening.py asks of all of it: could
any instruction register an SEH handler?

On 32-bit Windows the fs segment is the thread's information block; its
first field (fs:0) is the head of the thread's list of SEH handlers, and the
field at fs:0x18 is the block's own address (its self-pointer). A handler is
registered by writing the head, through fs or through the self-pointer, or
by writing into a record of the list. So:

- every instruction that uses fs must be one of a short list of reads
  (FS_READS); anything else (a store, pop, xchg, add ... with an fs operand
  in any addressing, or a load of the fs register itself) fails;
- a load of the self-pointer or of the list's head (fs:0x18, fs:0, or fs
  through a register, which could be either) is followed through the code
  after it, along every branch, until the register holding it is
  overwritten: a write through it, or through a register it was copied or
  added to, fails, and so does anything that would take it out of sight
  (a store of the register, a push, a call or return while it is in a
  register that carries arguments or results, an indirect jump).
"""
import re
import subprocess

OBJDUMP = "i686-w64-mingw32-objdump"

# The reads of the thread block that the check lets through; any other use
# of fs fails. (name, mnemonic, where the fs operand must be)
FS_READS = [
    ("a load into a register", re.compile(r"mov[lwb]?|movz[bw][lw]?|movs[bw][lw]"), "source"),
    ("a comparison", re.compile(r"(cmp|test)[lwb]?"), "any"),
]
# Fields of the thread block that hold the self-pointer (0x18) or the head
# of the SEH list (0).
POINTER_FIELDS = (0x0, 0x18)

PREFIXES = {"lock", "rep", "repz", "repnz", "repe", "repne", "data16", "addr16", "data32", "addr32",
            "cs", "ds", "es", "fs", "gs", "ss", "notrack", "bnd"}
REGISTERS = {}
for _full, _parts in (("eax", "ax al ah"), ("ebx", "bx bl bh"), ("ecx", "cx cl ch"), ("edx", "dx dl dh"),
                      ("esi", "si"), ("edi", "di"), ("ebp", "bp"), ("esp", "sp")):
    REGISTERS[_full] = _full
    for _part in _parts.split():
        REGISTERS[_part] = _full
ARGUMENT_REGISTERS = {"eax", "ecx", "edx"}  # regparm, fastcall and thiscall pass arguments in them
RESULT_REGISTERS = {"eax", "edx"}
MEMORY_RE = re.compile(r"(?:%(\w\w):)?(-?0x[0-9a-f]+|-?\d+)?(?:\((%\w+)?(?:,(%\w+)(?:,(\d))?)?\))?")
# Instructions that write none of their operands (the one-operand multiply
# and divide write only eax and edx).
READS_ONLY = re.compile(r"(cmp|test|bt)[lwb]?|push[lw]?|call[lw]?|jmp[lw]?|j\w+|loop\w*|"
                        r"f(i)?(ld|add|sub|subr|mul|div|divr|com|comp|ucom|ucomp)[lsqt]?")
ONE_OPERAND_READS = re.compile(r"i?(mul|div)[lwb]?")
# Instructions that write their last operand without reading it.
WRITES_ONLY = re.compile(r"mov[lwb]?|movz[bw][lw]?|movs[bw][lw]|lea[lw]?|pop[lw]?|set\w+")


class Operand:
    """One operand as objdump writes it: a register (general registers by
    the name of their 32 bits, and whether the operand is all of them; `fs`
    for the segment register), an immediate, or a memory operand with its
    segment, displacement and address registers."""

    def __init__(self, text):
        self.text = text
        self.indirect = text.startswith("*")
        bare = text.lstrip("*")
        self.register, self.whole_register = None, False
        self.memory = False
        self.segment, self.displacement, self.address_registers = None, 0, set()
        m = re.fullmatch(r"%(\w+)", bare)
        if m:
            self.register = REGISTERS.get(m.group(1), m.group(1))
            self.whole_register = self.register == m.group(1)
            return
        m = MEMORY_RE.fullmatch(bare)
        if bare and not bare.startswith("$") and m:
            self.memory = True
            self.segment = m.group(1)
            if m.group(2):
                self.displacement = int(m.group(2), 0)
            self.address_registers = {REGISTERS.get(r[1:], r[1:]) for r in (m.group(3), m.group(4)) if r}


class Instruction:
    def __init__(self, address, text):
        self.address, self.text = address, re.sub(r"\s+", " ", text)
        words = re.sub(r"\s+(<[^>]*>|#.*)$", "", text).split()  # without objdump's notes
        self.prefixes = []
        while words and words[0] in PREFIXES:
            self.prefixes.append(words.pop(0))
        self.mnemonic = words[0] if words else ""
        self.operands = [Operand(o) for o in split_operands(" ".join(words[1:]))]

    def uses_fs(self):
        return "fs" in self.prefixes or any(o.register == "fs" or o.segment == "fs" for o in self.operands)

    def is_jump(self):
        return re.fullmatch(r"j\w+|loop\w*", self.mnemonic) is not None

    def target(self):
        """The address a direct call or jump goes to, else None."""
        if len(self.operands) == 1 and not self.operands[0].indirect and re.fullmatch(r"0x[0-9a-f]+",
                                                                                       self.operands[0].text):
            return int(self.operands[0].text, 16)
        return None

    def written(self):
        """The operands it may write (for xchg and its kind, all of them)."""
        if re.fullmatch(r"xchg[lwb]?|xadd[lwb]?|cmpxchg[lwb]?", self.mnemonic):
            return self.operands
        if not self.operands or READS_ONLY.fullmatch(self.mnemonic):
            return []
        if len(self.operands) == 1 and ONE_OPERAND_READS.fullmatch(self.mnemonic):
            return []
        return self.operands[-1:]

    def __str__(self):
        return "%x: %s" % (self.address, self.text)


def split_operands(text):
    operands, depth, current = [], 0, ""
    for c in text:
        if c == "," and depth == 0:
            operands.append(current)
            current = ""
            continue
        depth += {"(": 1, ")": -1}.get(c, 0)
        current += c
    return operands + [current] if current else operands


def disassemble(exe, start, stop):
    """The instructions from start up to stop (addresses of the loaded image)."""
    listing = subprocess.run([OBJDUMP, "-d", "--no-show-raw-insn", "--start-address=0x%x" % start,
                              "--stop-address=0x%x" % stop, exe], check=True, capture_output=True, text=True).stdout
    found = []
    for line in listing.splitlines():
        m = re.match(r"^\s*([0-9a-f]+):\s+(\S.*)$", line)
        if m:
            found.append(Instruction(int(m.group(1), 16), m.group(2).strip()))
    return found


def fs_read(ins):
    """The name of the harmless read of fs that the instruction is, else None."""
    fs = [k for k, o in enumerate(ins.operands) if o.segment == "fs"]
    if "fs" in ins.prefixes or any(o.register == "fs" for o in ins.operands) or len(fs) != 1:
        return None
    for name, mnemonic, where in FS_READS:
        if mnemonic.fullmatch(ins.mnemonic) and (
                where == "any" or (len(ins.operands) == 2 and fs[0] == 0 and ins.operands[1].register)):
            return name
    return None


def loads_pointer(ins, held=frozenset()):
    """The register that the instruction loads the self-pointer or the SEH
    list's head into (from fs, or through a register in held), else None."""
    if ins.mnemonic not in ("mov", "movl") or len(ins.operands) != 2 or not ins.operands[1].register:
        return None
    source = ins.operands[0]
    if not source.memory or not (source.segment == "fs" or source.address_registers & held):
        return None
    if source.address_registers - held or source.displacement in POINTER_FIELDS:
        return ins.operands[1].register
    return None


def seh_registrations(instructions):
    """[(instruction, why)] for every instruction that could register an SEH handler."""
    at = {ins.address: k for k, ins in enumerate(instructions)}
    found = []
    for k, ins in enumerate(instructions):
        if not ins.uses_fs():
            continue
        if fs_read(ins) is None:
            found.append((ins, "uses the fs segment (the thread's information block), and is none of its known "
                          "reads (%s)" % ", ".join(name for name, _, _ in FS_READS)))
            continue
        register = loads_pointer(ins)
        if register:
            problem = follow_pointer(instructions, at, k + 1, {register})
            if problem:
                found.append((problem[0], "%s, loaded at %s" % (problem[1], ins)))
    return found


def follow_pointer(instructions, at, start, registers, limit=10000):
    """Follows the registers that hold the self-pointer or the SEH list's
    head (or an address derived from them) from instruction start along
    every path until each is overwritten; returns (instruction, why) for the
    first thing that writes through them or takes them out of sight, else
    None."""
    pending, seen = [(start, frozenset(registers))], set()
    while pending:
        k, held = pending.pop()
        while held and (k, held) not in seen:
            seen.add((k, held))
            limit -= 1
            if limit == 0 or k >= len(instructions):
                return instructions[min(k, len(instructions) - 1)], "the pointer cannot be followed that far"
            ins = instructions[k]
            held, problem = step(ins, held)
            if problem:
                return ins, problem
            if ins.mnemonic.startswith("ret"):
                if held & RESULT_REGISTERS:
                    return ins, "returns the pointer"
                break
            target = ins.target()
            if ins.mnemonic.startswith("call"):
                if held & ARGUMENT_REGISTERS:
                    return ins, "a call while the pointer is in %s, which may pass it on" % ", ".join(sorted(held))
            elif ins.mnemonic.startswith("jmp") or ins.is_jump():
                if target is None:
                    return ins, "an indirect jump while the pointer is in %s" % ", ".join(sorted(held))
                if target not in at:
                    return ins, "a jump to 0x%x, where no instruction of the code starts" % target
                if ins.mnemonic.startswith("jmp"):
                    k = at[target]
                    continue
                pending.append((at[target], held))
            k += 1
    return None


def step(ins, held):
    """(the registers that hold the pointer after the instruction, a problem or None)."""
    ops, written = ins.operands, ins.written()
    if re.fullmatch(r"pusha[lw]?", ins.mnemonic):
        return held, "pushes every register, the pointer with them"
    for o in ops:
        if o.memory and o.address_registers & held and o in written:
            return held, "writes through the thread block's self-pointer or SEH list"
    after = set(held)
    loaded = loads_pointer(ins, held)
    read_registers = {o.register for o in ops if o.register in held and not (
        o in written and WRITES_ONLY.fullmatch(ins.mnemonic) and o is ops[-1])}
    zeroing = (len(ops) == 2 and ins.mnemonic.startswith(("xor", "sub")) and ops[1].whole_register
               and ops[0].register == ops[1].register)
    if zeroing:
        read_registers = set()
    if read_registers:
        if re.fullmatch(r"push[lw]?", ins.mnemonic) or any(o.memory for o in written):
            return held, "stores the pointer where it cannot be followed"
        after |= {o.register for o in written if o.register}  # a copy of it, or an address derived from it
    for o in written:
        if (o.register in after and o.whole_register and not read_registers
                and (zeroing or WRITES_ONLY.fullmatch(ins.mnemonic))):
            after.discard(o.register)  # overwritten (a write of part of it leaves an address near the block)
    if loaded or (re.fullmatch(r"lea[lw]?", ins.mnemonic) and ops[0].address_registers & held):
        after.add(ops[-1].register)
    return frozenset(after), None
