/* qemu TCG plugin for the handheld benchmark: counts the guest instructions a program executes,
 * the floating-point instructions among them (by function), and the misses of a model of the
 * handheld's caches: 16 KB instruction and 16 KB data cache, 4-way set associative, 32-byte
 * lines, least recently used replacement, write-allocate.
 *   qemu-mipsel -plugin libmsx-insn-count.so,out=FILE PROGRAM ...
 * FILE (default: standard error) gets one line of totals and a line per function that executed
 * floating-point instructions; with profile=N also the N functions of the program that executed
 * the most instructions, with their instruction-cache misses. Written for 32-bit MIPS guests;
 * qemu knows the symbols of the program, not of its shared libraries ("?"). */
#include "qemu_plugin_api.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

QEMU_PLUGIN_EXPORT int qemu_plugin_version = MSX_QEMU_PLUGIN_VERSION;

enum { kLineShift = 5, kWays = 4, kCacheBytes = 16384 };

typedef struct {
    uint32_t tag[(kCacheBytes >> kLineShift) / kWays]
                [kWays]; /* per set, most recent first; 0 = empty */
    uint64_t accesses;
    uint64_t misses;
} Cache;

#define SETS ((kCacheBytes >> kLineShift) / kWays)

static Cache icache, dcache;
static uint64_t instructions;
static uint64_t dcache_write_misses;
static char out_path[4096];

typedef struct FpSite {
    struct FpSite* next;
    uint64_t vaddr;
    char symbol[96];
    uint64_t count;
} FpSite;
static FpSite* fp_sites;

typedef struct Function {
    struct Function* next;
    const char* name;
    uint64_t instructions;
    uint64_t icache_misses;
} Function;
static Function* functions;
static int profile_rows;

typedef struct {
    uint32_t first_line, last_line; /* the block's code lines */
    uint32_t instructions;
    Function* function; /* of the block's first instruction; only with profile=N */
} BlockLines;

static Function* function_named(const char* name) {
    for (Function* f = functions; f; f = f->next)
        if (f->name == name || strcmp(f->name, name) == 0) return f;
    Function* f = calloc(1, sizeof *f);
    if (!f) abort();
    f->name = name;
    f->next = functions;
    functions = f;
    return f;
}

/* One access to the line holding address a; returns 1 on a miss. Tags hold line number + 1. */
static int cache_access(Cache* c, uint32_t line) {
    uint32_t* set = c->tag[line % SETS];
    const uint32_t tag = line + 1;
    c->accesses++;
    for (int w = 0; w < kWays; ++w) {
        if (set[w] == tag) {
            for (; w > 0; --w)
                set[w] = set[w - 1];
            set[0] = tag;
            return 0;
        }
    }
    for (int w = kWays - 1; w > 0; --w)
        set[w] = set[w - 1];
    set[0] = tag;
    c->misses++;
    return 1;
}

static void block_exec(unsigned int vcpu, void* udata) {
    (void)vcpu;
    const BlockLines* b = udata;
    uint32_t misses = 0;
    for (uint32_t line = b->first_line; line <= b->last_line; ++line)
        misses += cache_access(&icache, line);
    if (b->function) {
        b->function->instructions += b->instructions;
        b->function->icache_misses += misses;
    }
}

static void mem_access(unsigned int vcpu, qemu_plugin_meminfo_t info, uint64_t vaddr, void* udata) {
    (void)vcpu;
    (void)udata;
    const uint32_t size = 1u << qemu_plugin_mem_size_shift(info);
    const uint32_t first = (uint32_t)vaddr >> kLineShift;
    const uint32_t last = ((uint32_t)vaddr + size - 1) >> kLineShift;
    for (uint32_t line = first; line <= last; ++line)
        if (cache_access(&dcache, line) && qemu_plugin_mem_is_store(info)) dcache_write_misses++;
}

static void fp_exec(unsigned int vcpu, void* udata) {
    (void)vcpu;
    ((FpSite*)udata)->count++;
}

/* Coprocessor 1 (FPU) operations, COP1X, FPU loads and stores, and MOVF/MOVT. */
static int is_fpu_instruction(uint32_t w) {
    const uint32_t op = w >> 26;
    if (op == 0x11 || op == 0x13 || op == 0x31 || op == 0x35 || op == 0x39 || op == 0x3D) return 1;
    return op == 0 && (w & 0x3F) == 0x01;
}

static void block_trans(qemu_plugin_id_t id, struct qemu_plugin_tb* tb) {
    (void)id;
    const size_t n = qemu_plugin_tb_n_insns(tb);
    if (n == 0) return;
    qemu_plugin_register_vcpu_tb_exec_inline(tb, QEMU_PLUGIN_INLINE_ADD_U64, &instructions, n);

    struct qemu_plugin_insn* last = qemu_plugin_tb_get_insn(tb, n - 1);
    BlockLines* lines = calloc(1, sizeof *lines);
    if (!lines) abort();
    lines->instructions = (uint32_t)n;
    if (profile_rows > 0) {
        const char* sym = qemu_plugin_insn_symbol(qemu_plugin_tb_get_insn(tb, 0));
        lines->function = function_named(sym ? sym : "?");
    }
    lines->first_line = (uint32_t)qemu_plugin_tb_vaddr(tb) >> kLineShift;
    lines->last_line =
        (uint32_t)(qemu_plugin_insn_vaddr(last) + qemu_plugin_insn_size(last) - 1) >> kLineShift;
    qemu_plugin_register_vcpu_tb_exec_cb(tb, block_exec, QEMU_PLUGIN_CB_NO_REGS, lines);

    for (size_t i = 0; i < n; ++i) {
        struct qemu_plugin_insn* insn = qemu_plugin_tb_get_insn(tb, i);
        qemu_plugin_register_vcpu_mem_cb(insn, mem_access, QEMU_PLUGIN_CB_NO_REGS,
                                         QEMU_PLUGIN_MEM_RW, NULL);
        uint32_t word = 0;
        if (qemu_plugin_insn_size(insn) != 4) continue;
        memcpy(&word, qemu_plugin_insn_data(insn), 4);
        if (!is_fpu_instruction(word)) continue;
        FpSite* site = calloc(1, sizeof *site);
        if (!site) abort();
        site->vaddr = qemu_plugin_insn_vaddr(insn);
        const char* sym = qemu_plugin_insn_symbol(insn);
        snprintf(site->symbol, sizeof site->symbol, "%s", sym ? sym : "?");
        site->next = fp_sites;
        fp_sites = site;
        qemu_plugin_register_vcpu_insn_exec_cb(insn, fp_exec, QEMU_PLUGIN_CB_NO_REGS, site);
    }
}

static void at_exit(qemu_plugin_id_t id, void* udata) {
    (void)id;
    (void)udata;
    uint64_t fp = 0;
    for (FpSite* s = fp_sites; s; s = s->next)
        fp += s->count;
    char buf[512];
    FILE* f = out_path[0] ? fopen(out_path, "w") : NULL;
    snprintf(buf, sizeof buf,
             "instructions=%llu fp_instructions=%llu icache_accesses=%llu icache_misses=%llu "
             "dcache_accesses=%llu dcache_misses=%llu dcache_write_misses=%llu\n",
             (unsigned long long)instructions, (unsigned long long)fp,
             (unsigned long long)icache.accesses, (unsigned long long)icache.misses,
             (unsigned long long)dcache.accesses, (unsigned long long)dcache.misses,
             (unsigned long long)dcache_write_misses);
    fputs(buf, f ? f : stderr);
    /* Executed floating-point instructions by function (sites of one function summed). */
    for (FpSite* s = fp_sites; s; s = s->next) {
        if (s->count == 0 || s->symbol[0] == 0) continue;
        uint64_t total = 0;
        for (FpSite* t = s; t; t = t->next)
            if (t->count && strcmp(t->symbol, s->symbol) == 0) total += t->count;
        snprintf(buf, sizeof buf, "fp %s %llu (first at 0x%llx)\n", s->symbol,
                 (unsigned long long)total, (unsigned long long)s->vaddr);
        fputs(buf, f ? f : stderr);
        for (FpSite* t = s->next; t; t = t->next)
            if (strcmp(t->symbol, s->symbol) == 0) t->symbol[0] = 0;
    }
    /* The functions with the most instructions, by selection (the list is short). */
    for (int row = 0; row < profile_rows; ++row) {
        Function* best = NULL;
        for (Function* g = functions; g; g = g->next)
            if (g->instructions && (!best || g->instructions > best->instructions)) best = g;
        if (!best) break;
        snprintf(buf, sizeof buf, "function %s %llu %llu\n", best->name,
                 (unsigned long long)best->instructions, (unsigned long long)best->icache_misses);
        fputs(buf, f ? f : stderr);
        best->instructions = 0;
    }
    if (f) fclose(f);
}

QEMU_PLUGIN_EXPORT int qemu_plugin_install(qemu_plugin_id_t id, const qemu_info_t* info, int argc,
                                           char** argv) {
    if (info->version.cur < MSX_QEMU_PLUGIN_VERSION ||
        info->version.min > MSX_QEMU_PLUGIN_VERSION) {
        fprintf(stderr, "insn-count: this qemu's plugin interface (%d..%d) is not version %d\n",
                info->version.min, info->version.cur, MSX_QEMU_PLUGIN_VERSION);
        return -1;
    }
    for (int i = 0; i < argc; ++i) {
        if (strncmp(argv[i], "out=", 4) == 0) {
            snprintf(out_path, sizeof out_path, "%s", argv[i] + 4);
        } else if (strncmp(argv[i], "profile=", 8) == 0) {
            profile_rows = atoi(argv[i] + 8);
        } else {
            fprintf(stderr, "insn-count: unknown argument %s\n", argv[i]);
            return -1;
        }
    }
    qemu_plugin_register_vcpu_tb_trans_cb(id, block_trans);
    qemu_plugin_register_atexit_cb(id, at_exit, NULL);
    return 0;
}
