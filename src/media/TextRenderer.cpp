/*
 * Guards the SDL_ttf calls against a null font or an empty text and wraps the rendered surface in
 * a SurfacePtr.
 */
#include "media/TextRenderer.h"

SurfacePtr TextRenderer::render(TTF_Font* font, const std::string& text, Color color) {
    if (!font || text.empty()) return nullptr;
    return SurfacePtr(TTF_RenderUTF8_Blended(font, text.c_str(), color.sdl()));
}

int TextRenderer::line_height(TTF_Font* font) {
    return font ? TTF_FontLineSkip(font) : 0;
}
