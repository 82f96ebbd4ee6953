// General software renderers drawing the same frames: the program's own
// geometry (turn, projection, lighting, culling, sort), then the visible
// triangles far to near, each corner grey at its colour index, drawn by
// SDL2's software renderer or by Mesa's llvmpipe through OSMesa. The rows
// compare rasterisers; the light's one-pixel marker is left out.
#include <benchmark/benchmark.h>

#include <vector>

#include "pipeline.h"

#ifdef VELMIC_HAVE_SDL
#include <SDL.h>
#endif
#ifdef VELMIC_HAVE_OSMESA
#include <GL/gl.h>
#include <GL/osmesa.h>
#endif

namespace velmic::bench {
namespace {

constexpr int W = SCREEN_W, H = SCREEN_H;

struct Corner {
  int32_t x, y;
  uint8_t grey;
};

// One frame's geometry; `out` gets its visible triangles in drawing order.
// The angle goes on as in the program.
void next_frame_triangles(VelmicProgram& p, std::vector<Corner>& out) {
  for (Stage s : {Stage::TransferRotation, Stage::Projection, Stage::Lighting, Stage::Culling, Stage::KeysSort})
    run_stage(p, s);
  out.clear();
  for (int k = p.ILEWIDAC - 1; k >= 0; --k) {
    const FACE& face = p.LACZ[p.qsort.ZBUFFOR[k].face];
    for (uint16_t ref : {face.a, face.b, face.c}) {
      const int v = ref / 8;
      out.push_back({p.TABLICAPUNKTOW2D[v].x, p.TABLICAPUNKTOW2D[v].y, static_cast<uint8_t>(p.TABLICAKOLOROW[v])});
    }
  }
  p.ILEWIDAC = 0;  // as the drawing pass leaves it
  finish_frame(p);
}

#ifdef VELMIC_HAVE_SDL
void BM_Peer_sdl_software(benchmark::State& state) {
  Bench bench(Variant::A);
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, W, H, 32, SDL_PIXELFORMAT_RGBA32);
  SDL_Renderer* renderer = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
  if (!renderer) {
    state.SkipWithError(SDL_GetError());
    return;
  }
  const uint8_t background = bench.program->KOLORTLA;
  std::vector<Corner> corners;
  std::vector<SDL_Vertex> vertices;
  for (auto _ : state) {
    next_frame_triangles(*bench.program, corners);
    vertices.clear();
    for (const Corner& c : corners)
      vertices.push_back({SDL_FPoint{float(c.x), float(c.y)}, SDL_Color{c.grey, c.grey, c.grey, 255}, SDL_FPoint{0, 0}});
    SDL_SetRenderDrawColor(renderer, background, background, background, 255);
    SDL_RenderClear(renderer);
    SDL_RenderGeometry(renderer, nullptr, vertices.data(), static_cast<int>(vertices.size()), nullptr, 0);
    SDL_RenderFlush(renderer);
    benchmark::DoNotOptimize(surface->pixels);
    benchmark::ClobberMemory();
  }
  SDL_DestroyRenderer(renderer);
  SDL_FreeSurface(surface);
}
BENCHMARK(BM_Peer_sdl_software)->Name("BM_Peer/sdl_software");
#endif

#ifdef VELMIC_HAVE_OSMESA
// llvmpipe takes its thread count once per process, when OSMesa creates its
// screen, so a one-thread row would need a process of its own.
void BM_Peer_llvmpipe(benchmark::State& state) {
  Bench bench(Variant::A);
  std::vector<uint8_t> pixels(W * H * 4);
  OSMesaContext context = OSMesaCreateContextExt(OSMESA_RGBA, 0, 0, 0, nullptr);
  if (!context || !OSMesaMakeCurrent(context, pixels.data(), GL_UNSIGNED_BYTE, W, H)) {
    state.SkipWithError("no OSMesa context");
    return;
  }
  state.SetLabel(reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
  glViewport(0, 0, W, H);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, W, H, 0, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glDisable(GL_DEPTH_TEST);
  glShadeModel(GL_SMOOTH);
  const float background = bench.program->KOLORTLA / 255.0f;
  glClearColor(background, background, background, 1.0f);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  std::vector<Corner> corners;
  std::vector<GLint> xy;
  std::vector<GLubyte> rgba;
  for (auto _ : state) {
    next_frame_triangles(*bench.program, corners);
    xy.clear();
    rgba.clear();
    for (const Corner& c : corners) {
      xy.insert(xy.end(), {c.x, c.y});
      rgba.insert(rgba.end(), {c.grey, c.grey, c.grey, 255});
    }
    glVertexPointer(2, GL_INT, 0, xy.data());
    glColorPointer(4, GL_UNSIGNED_BYTE, 0, rgba.data());
    glClear(GL_COLOR_BUFFER_BIT);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(corners.size()));
    glFinish();
    benchmark::DoNotOptimize(pixels.data());
    benchmark::ClobberMemory();
  }
  OSMesaDestroyContext(context);
}
BENCHMARK(BM_Peer_llvmpipe)->Name("BM_Peer/llvmpipe");
#endif

}  // namespace
}  // namespace velmic::bench
