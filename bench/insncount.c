/* SPDX-License-Identifier: MIT */
/* insncount.c: a minimal qemu TCG plugin that counts executed guest instructions, so the
 * instruction cost of ARMv6 code can be measured under qemu-arm (used as: qemu-arm -cpu arm1176
 * -plugin ./libinsncount.so -d plugin ...). With the argument range=LO-HI (hex addresses) it
 * also prints the code footprint: the bytes of the distinct 32-byte lines (the ARM1176's cache
 * line) of code in [LO, HI) that were translated, i.e. run at least once. Declares just the few
 * plugin API entry points it uses (plugin API version 1, as in qemu 7.2). */
#include <inttypes.h>
#include <stdint.h>
#include <stdio.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>

typedef uint64_t qemu_plugin_id_t;
struct qemu_plugin_tb;
struct qemu_plugin_insn;
typedef struct qemu_info_t qemu_info_t;
enum qemu_plugin_op { QEMU_PLUGIN_INLINE_ADD_U64 };
typedef void (*tb_trans_cb)(qemu_plugin_id_t id, struct qemu_plugin_tb *tb);
typedef void (*udata_cb)(qemu_plugin_id_t id, void *userdata);

void qemu_plugin_register_vcpu_tb_trans_cb(qemu_plugin_id_t id, tb_trans_cb cb);
size_t qemu_plugin_tb_n_insns(const struct qemu_plugin_tb *tb);
struct qemu_plugin_insn *qemu_plugin_tb_get_insn(const struct qemu_plugin_tb *tb, size_t idx);
uint64_t qemu_plugin_insn_vaddr(const struct qemu_plugin_insn *insn);
size_t qemu_plugin_insn_size(const struct qemu_plugin_insn *insn);
void qemu_plugin_register_vcpu_tb_exec_inline(struct qemu_plugin_tb *tb, enum qemu_plugin_op op,
                                              void *ptr, uint64_t imm);
void qemu_plugin_register_atexit_cb(qemu_plugin_id_t id, udata_cb cb, void *userdata);
void qemu_plugin_outs(const char *string);

__attribute__((visibility("default"))) int qemu_plugin_version = 1;
static uint64_t insns;
static uint64_t lo, hi;    /* the footprint's range; hi == 0: none asked for */
static unsigned char *seen; /* one flag per 32-byte line of [lo, hi) */

static void on_tb(qemu_plugin_id_t id, struct qemu_plugin_tb *tb)
{
    (void)id;
    size_t n = qemu_plugin_tb_n_insns(tb);
    qemu_plugin_register_vcpu_tb_exec_inline(tb, QEMU_PLUGIN_INLINE_ADD_U64, &insns, n);
    for (size_t i = 0; seen != NULL && i < n; i++) {
        const struct qemu_plugin_insn *insn = qemu_plugin_tb_get_insn(tb, i);
        uint64_t a = qemu_plugin_insn_vaddr(insn), e = a + qemu_plugin_insn_size(insn);
        for (; a < e; a++)
            if (a >= lo && a < hi) seen[(a - lo) / 32] = 1;
    }
}

static void at_exit(qemu_plugin_id_t id, void *p)
{
    (void)id; (void)p;
    char buf[96];
    snprintf(buf, sizeof buf, "insns %" PRIu64 "\n", insns);
    qemu_plugin_outs(buf);
    if (seen != NULL) {
        uint64_t lines = 0;
        for (uint64_t i = 0; i < (hi - lo + 31) / 32; i++) lines += seen[i];
        snprintf(buf, sizeof buf, "code_bytes %" PRIu64 "\n", lines * 32);
        qemu_plugin_outs(buf);
    }
}

__attribute__((visibility("default"))) int qemu_plugin_install(qemu_plugin_id_t id,
                                                                const qemu_info_t *info, int argc,
                                                                char **argv)
{
    (void)info;
    for (int i = 0; i < argc; i++)
        if (strncmp(argv[i], "range=", 6) == 0) {
            char *end;
            lo = strtoull(argv[i] + 6, &end, 16) & ~(uint64_t)31;
            hi = *end == '-' ? strtoull(end + 1, NULL, 16) : 0;
            if (hi <= lo || hi - lo > (1u << 26)) return -1;
            seen = calloc((hi - lo + 31) / 32, 1);
            if (seen == NULL) return -1;
        }
    qemu_plugin_register_vcpu_tb_trans_cb(id, on_tb);
    qemu_plugin_register_atexit_cb(id, at_exit, NULL);
    return 0;
}
