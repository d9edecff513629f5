/*
 * Holds the settings page's content and rules with no window-system calls: tab titles, action
 * names, fixed texts, the multiple-choice settings and the design boxes that place every control.
 * Boxes are in 1100x720 design units, and page_scale turns them into pixels for the page's real
 * size. Each choice entry pairs its item strings with an index_of that reads a cfg_state field as
 * an item and a store that writes an item back. Because of that pairing, the window side can fill,
 * read and save any choice without knowing its field. The label helpers write UTF-16 into caller
 * buffers, and page_restore resets one tab's fields from preferences_defaults.
 */
#include "app/settings_page.h"
#include <cstdio>
#include "app/present.h"
#include "app/text.h"

// Each part scales on its own axis, so the layout stretches rather than keeping its shape; for
// example x 400 on a page 1280 wide is 400 × 1280 / 1100 ≈ 465.45, rounded to 465.
page_box page_scale(page_box d, int cw, int ch)
{
    return {scale_round(d.x, cw, PAGE_DESIGN_W), scale_round(d.y, ch, PAGE_DESIGN_H),
            scale_round(d.w, cw, PAGE_DESIGN_W), scale_round(d.h, ch, PAGE_DESIGN_H)};
}

const char16_t* const PAGE_TITLES[PAGE_TABS] = {u"Teclado", u"Controle", u"Vídeo", u"Áudio",
                                                 u"ROM",     u"Projeto",  u"Créditos"};

// The two lists name the same actions in different orders, each matching its own array in the
// record, so one index can mean a different action in each.
const char16_t* const PAGE_KEY_NAMES[CFG_ACTIONS] = {
    u"Cima", u"Baixo", u"Esquerda", u"Direita", u"B · correr / cauda", u"A · pular / voar",
    u"Select · itens", u"Start · pausa NES", u"Turbo B", u"Turbo A", u"Menu do PC"};

const char16_t* const PAGE_PAD_NAMES[CFG_ACTIONS] = {
    u"B · correr / cauda", u"A · pular / voar", u"Select · itens", u"Start · pausa NES", u"Cima", u"Baixo",
    u"Esquerda", u"Direita", u"Turbo B", u"Turbo A", u"Menu do PC"};

// The link button of tabs 4 to 6 and the body text above it. A text paints
// its whole box, over any control its box reaches into, so the body ends a
// gap above the button.
static constexpr page_box LINK = {45, 605, 500, 32};
static constexpr int BODY_TOP = 125;
// BODY_H is 605 − 10 − 125 = 470, so the body texts of tabs 4 to 6 end at design y 595, ten units
// above the link button.
static constexpr int BODY_H = LINK.y - 10 - BODY_TOP;

// The page shows every entry whose tab is the current one, created after that tab's other
// controls.
const page_text PAGE_TEXTS[] = {
    {0, {35, 125, 1000, 30}, u"Clique na ação e pressione a nova tecla. Esc cancela a captura."},
    {1, {35, 214, 1020, 30}, u"USB / Bluetooth / receptor · XInput, DualShock, DualSense, Switch e genéricos via SDL"},
    {1, {35, 605, 1020, 30},
     u"Aperte um botão para testar. Home/Guide abre o menu; Select continua disponível no NES."},
    {2, {45, 585, 1000, 30}, u"16:9 amplia o cenário nas fases horizontais. HUD centralizado, com barras pretas."},
    {2, {45, 615, 1000, 30},
     u"Experimental: objetos ativos na área ampliada; salas verticais mantêm a largura original."},
    {3, {45, 555, 1000, 30},
     u"Áudio original mono do NES, reproduzido nos dois canais. Aumente a reserva se houver cortes."},
    {4, {45, BODY_TOP, 610, BODY_H},
     u"SUA ROM\n\nO arquivo do jogo é fornecido por quem vai jogar.\n\nSelecione uma ROM .nes compatível. O "
     u"aplicativo verifica a revisão antes de iniciar e lembra o caminho escolhido.\n\nNas próximas aberturas, a "
     u"ROM validada inicia diretamente. Esc abre o menu para salvar, carregar, configurar ou sair.\n\nA ROM não "
     u"acompanha o projeto nem o pacote."},
    {5, {45, BODY_TOP, 990, BODY_H},
     u"QUILLORN VUDAZIVEZO\n\nAplicativo para Windows com recompilação estática de código 6502 e runtime "
     u"cycle-accurate Velquoran.\n\nConfigurações locais, controles remapeáveis, save states e vídeo amplo "
     u"experimental.\n\nO arquivo de ROM compatível é fornecido pelo usuário.\n\nProjeto independente e não "
     u"oficial. Consulte a documentação para limites e testes."},
    {6, {45, BODY_TOP, 990, BODY_H},
     u"CRÉDITOS\n\nBase técnica: recompilação estática do código 6502 e runtime cycle-accurate Velquoran, pelos "
     u"autores do projeto.\n\nControles: SDL2 e SDL_GameControllerDB (zlib).\n\nTestes beta: agradecimentos a "
     u"todos que jogaram e relataram problemas nas versões de avaliação.\n\nIdentidade Orvandel: imagem fornecida "
     u"pelo responsável pelo projeto, utilizada sem modificar o arquivo.\n\nLicenças de terceiros preservadas em "
     u"LICENSES e LICENSE_SCOPE.md.\n\nO conteúdo da ROM pertence aos seus respectivos titulares."},
};
const int PAGE_TEXT_COUNT = int(sizeof PAGE_TEXTS / sizeof PAGE_TEXTS[0]);

// Items and field mappings of the fixed choices.
static const char16_t* const DEADZONES[] = {u"5%", u"15%", u"25%", u"35%", u"50%"};
static const char16_t* const ASPECTS[] = {u"4:3 · televisão", u"Pixels quadrados · 16:15",
                                          u"16:9 · fase ampliada / HUD original"};
static const char16_t* const SCALES[] = {u"Ajustar à janela", u"Escala inteira", u"Recortar e preencher"};
static const char16_t* const FILTERS[] = {u"Nítido · nearest", u"Suave · bilinear"};
static const char16_t* const SCANLINES[] = {u"Desligadas", u"Suaves", u"Marcadas"};
static const char16_t* const RESOLUTIONS[] = {u"960 × 720", u"1024 × 768", u"1280 × 720", u"1600 × 900",
                                              u"1920 × 1080"};
static const char16_t* const DISPLAYS[] = {u"Janela", u"Tela cheia sem bordas"};
static const char16_t* const BRIGHTNESS[] = {u"50%", u"75%", u"100%", u"125%", u"150%"};
static const char16_t* const VOLUMES[] = {u"0%",  u"10%", u"20%", u"30%", u"40%", u"50%",
                                          u"60%", u"70%", u"80%", u"90%", u"100%"};
static const char16_t* const RATES[] = {u"44.100 Hz", u"48.000 Hz", u"96.000 Hz"};
static const char16_t* const OUTPUTS[] = {u"Som ligado", u"Silenciar"};
static const char16_t* const RESERVES[] = {u"Baixa · 20 ms", u"Equilibrada · 40 ms", u"Estável · 60 ms"};

// The stored values of the deadzone and sample-rate items, by item index; store writes these, and
// index_of maps a stored value back to an item.
static const int DEADZONE_VALUES[] = {5, 15, 25, 35, 50};
static const int RATE_VALUES[] = {44100, 48000, 96000};

// A field whose item index is its value.
#define DIRECT(field)                                                  \
    [](const cfg_state* c) { return int(c->field); }, [](cfg_state* c, int i) { c->field = i; }

// Expands to the list and its element count; the count is only right for a real array, not a
// pointer.
#define ITEMS(list) list, int(sizeof list / sizeof list[0])

// Labels at (45, y) and choices at (400, y - 7) on tabs 2 and 3.
#define ROW(y) page_box{45, y, 320, 30}, page_box{400, y - 7, 600, 32}

// DIRECT entries use the field value itself as the item index, so their item lists must stay in
// the field's value order. Brightness maps 110 to (110 − 50) / 25 = 2, shown as 100%, and stores i
// × 25 + 50. Volume 73 maps to 7 and is stored back as 70. Any sample rate other than 44100 or
// 96000 shows as 48000 Hz.
const page_choice PAGE_CHOICES[] = {
    {1, PAGE_ID_DEADZONE, u"Zona morta", {35, 175, 190, 30}, {245, 170, 200, 32}, ITEMS(DEADZONES),
     [](const cfg_state* c) {
         // The index stops at 4, so any value above 50 still shows the last item, 50%.
         int i = 0;
         // Values between items round up: 20 passes 5 and 15 but not 25, so i stops at 2 and shows
         // 25%.
         while (i < 4 && c->deadzone > DEADZONE_VALUES[i])  // 0 below 6, 1 below 16, ... else 4
             i++;
         return i;
     },
     [](cfg_state* c, int i) { c->deadzone = DEADZONE_VALUES[i]; }},
    {2, 320, u"Proporção", ROW(140), ITEMS(ASPECTS), DIRECT(aspect)},
    {2, 321, u"Escala", ROW(202), ITEMS(SCALES), DIRECT(scale)},
    {2, 322, u"Filtro", ROW(264), ITEMS(FILTERS), DIRECT(filter)},
    {2, 323, u"Scanlines", ROW(326), ITEMS(SCANLINES), DIRECT(scanlines)},
    {2, 324, u"Resolução da janela", ROW(388), ITEMS(RESOLUTIONS), DIRECT(resolution)},
    {2, 325, u"Exibição", ROW(450), ITEMS(DISPLAYS), DIRECT(fullscreen)},
    {2, PAGE_ID_BRIGHTNESS, u"Brilho", ROW(512), ITEMS(BRIGHTNESS),
     [](const cfg_state* c) { return int((c->brightness - 50) / 25); },
     [](cfg_state* c, int i) { c->brightness = i * 25 + 50; }},
    {3, PAGE_ID_VOLUME, u"Volume", ROW(140), ITEMS(VOLUMES), [](const cfg_state* c) { return int(c->volume / 10); },
     [](cfg_state* c, int i) { c->volume = i * 10; }},
    {3, 341, u"Frequência", ROW(218), ITEMS(RATES),
     [](const cfg_state* c) { return c->sample_rate == 44100 ? 0 : c->sample_rate == 96000 ? 2 : 1; },
     [](cfg_state* c, int i) { c->sample_rate = RATE_VALUES[i]; }},
    {3, 342, u"Saída", ROW(296), ITEMS(OUTPUTS), DIRECT(muted)},
    {3, 343, u"Reserva de áudio", ROW(374), ITEMS(RESERVES), DIRECT(latency)},
};
const int PAGE_CHOICE_COUNT = int(sizeof PAGE_CHOICES / sizeof PAGE_CHOICES[0]);

// Tabs sit 149 units apart with 143-unit buttons, so tab 6 runs from x 924 to 1067, inside the
// 1100-wide design.
page_box page_tab_box(int tab) { return {30 + 149 * tab, 22, 143, 38}; }
const page_box PAGE_APPLY_BOX = {830, 659, 235, 38};
const page_box PAGE_DISCARD_BOX = {665, 659, 150, 38};
const page_box PAGE_RESTORE_BOX = {35, 659, 250, 38};

// Two columns: actions 0..5 on the left, 6..10 on the right.
static int column(int action) { return action >= 6 ? 1 : 0; }
static int row(int action) { return action - 6 * column(action); }

// For action 7 (column 1, row 1) the key button lands at x 285 + 535 = 820, y 174 + 62 = 236.
page_box page_key_label_box(int a) { return {35 + 535 * column(a), 180 + 62 * row(a), 240, 30}; }
page_box page_key_button_box(int a) { return {285 + 535 * column(a), 174 + 62 * row(a), 230, 38}; }
// Controller rows start below the device choice and the hint at y 214 and sit only 47 apart. The
// last left row, action 5, starts its button at 258 + 235 = 493 and ends at 527, above the live
// line at 566.
page_box page_pad_label_box(int a) { return {35 + 535 * column(a), 265 + 47 * row(a), 240, 30}; }
page_box page_pad_button_box(int a) { return {285 + 535 * column(a), 258 + 47 * row(a), 230, 34}; }

const page_box PAGE_DEVICE_BOX = {35, 125, 720, 32};
const page_box PAGE_REFRESH_BOX = {780, 125, 280, 32};
const page_box PAGE_LIVE_BOX = {35, 566, 1010, 30};
const page_box PAGE_AUDIO_DEVICE_LABEL_BOX = {45, 452, 320, 30};
const page_box PAGE_AUDIO_DEVICE_BOX = {400, 445, 600, 32};
const page_box PAGE_LINK_BOX = LINK;
// Unlike the other boxes, w and h here are the right and bottom edges, not a size.
const page_box PAGE_LOGO_CORNERS = {700, 145, 1060, 580};

const char16_t PAGE_WINDOW_TITLE[] = u"Configurações";
const char16_t PAGE_APPLY_LABEL[] = u"Aplicar e voltar";
const char16_t PAGE_DISCARD_LABEL[] = u"Descartar";
const char16_t PAGE_RESTORE_LABEL[] = u"Restaurar esta página";
const char16_t PAGE_DEVICE_AUTOMATIC[] = u"Automático · primeiro controle conectado";
const char16_t PAGE_REFRESH_LABEL[] = u"Atualizar dispositivos";
const char16_t PAGE_AUDIO_DEFAULT[] = u"Padrão do sistema";
const char16_t PAGE_KEY_PROMPT[] = u"Pressione uma tecla…";
const char16_t PAGE_PAD_PROMPT[] = u"Solte e aperte o botão…";
const char16_t PAGE_PAD_AUTOMATIC[] = u"Automático";
const char16_t PAGE_NO_BUTTON[] = u"Nenhum botão pressionado";
const char16_t PAGE_MAKER_URL[] = u"https://orvandel.example/";

// Tab 4 gets the web label and any other tab the documentation label.
const char16_t* page_link_label(int tab) { return tab == 4 ? u"Visitar Orvandel" : u"Abrir documentação local"; }

// Appends ASCII digits of v to out[n..].
static size_t append_number(char16_t* out, size_t n, int cap, int v)
{
    // Sixteen bytes hold any 32-bit int; the digits are converted into the room left after n, and
    // the new end is returned.
    char digits[16];
    std::snprintf(digits, sizeof digits, "%d", v);
    return n + text_ascii_to_utf16(out + n, size_t(cap) - n, digits);
}

void page_pad_label(int button, char16_t* out, int cap)
{
    // A zero or negative capacity leaves out untouched, not even terminated.
    if (cap <= 0)
        return;
    if (button < 0) {
        text_copy_utf16(out, size_t(cap), PAGE_PAD_AUTOMATIC);
        return;
    }
    // The copied length of the prefix becomes the offset where the number is written.
    append_number(out, text_copy_utf16(out, size_t(cap), u"Botão físico "), cap, button);
}

void page_live_line(const char16_t* device, int button, char16_t* out, int cap)
{
    if (cap <= 0)
        return;
    size_t n = text_copy_utf16(out, size_t(cap), device);
    n += text_copy_utf16(out + n, size_t(cap) - n, u"   ·   ");
    // A negative button means none is held.
    if (button < 0)
        text_copy_utf16(out + n, size_t(cap) - n, PAGE_NO_BUTTON);
    else
        append_number(out, n + text_copy_utf16(out + n, size_t(cap) - n, u"Botão "), cap, button);
}

void page_restore(cfg_state* c, int tab)
{
    // Only the given tab's fields are copied from a full default record; tabs 4 to 6 change
    // nothing.
    cfg_state d;
    preferences_defaults(&d);
    switch (tab) {
    case 0:
        for (int i = 0; i < CFG_ACTIONS; i++)
            c->keys[i] = d.keys[i];
        break;
    case 1:
        for (int i = 0; i < CFG_ACTIONS; i++)
            c->buttons[i] = d.buttons[i];
        c->deadzone = d.deadzone;
        // An empty path is the automatic device. The controller tab selects its first item for any
        // path no device matches, and reading that item back stores an empty path.
        c->device[0] = 0;
        break;
    case 2:
        c->resolution = d.resolution;
        c->aspect = d.aspect;
        c->scale = d.scale;
        c->filter = d.filter;
        c->scanlines = d.scanlines;
        c->brightness = d.brightness;
        c->fullscreen = d.fullscreen;
        break;
    case 3:
        c->volume = d.volume;
        c->muted = d.muted;
        c->sample_rate = d.sample_rate;
        c->latency = d.latency;
        c->audio_device_name[0] = 0;  // the system's default device
        break;
    }
}
