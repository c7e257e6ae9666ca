// The test shaders that draw a sprite batch of world positions onto a render
// target through a view rectangle (u_view: min x, min y, max x, max y), each
// vertex colour times its atlas texel, as the game's sprite pass does.
#pragma once

#include <cstdint>

namespace worldview {

inline constexpr const char* kVertexShader = R"(#version 330 core
in vec3 a_position;
in vec4 a_color;
in vec2 a_textureUV;
uniform vec4 u_view;
out vec4 v_color;
out vec2 v_uv;
void main()
{
    v_color = a_color;
    v_uv = a_textureUV;
    gl_Position = vec4((a_position.xy - u_view.xy) / (u_view.zw - u_view.xy) * 2.0 - 1.0, 0.0, 1.0);
}
)";

inline constexpr const char* kFragmentShader = R"(#version 330 core
in vec4 v_color;
in vec2 v_uv;
uniform sampler2D u_texture;
out vec4 fragColor;
void main()
{
    fragColor = v_color * texelFetch(u_texture, ivec2(floor(v_uv)), 0);
}
)";

// (25, 25, 25, 255), as the frame clears the scene.
inline constexpr uint32_t kClearColor = 0xFF191919u;

} // namespace worldview
