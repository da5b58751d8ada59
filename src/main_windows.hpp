// main_windows — the Windows host (placeholder).
#pragma once
