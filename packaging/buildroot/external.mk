# SPDX-License-Identifier: MIT
include $(sort $(wildcard $(BR2_EXTERNAL_BMPDEC_PATH)/package/*/*.mk))
