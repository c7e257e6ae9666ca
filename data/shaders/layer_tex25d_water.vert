// Water layer: atlas sprites with the sun's shadow map projected onto them.
#version 330 core

uniform mat4 MVP;
uniform mat4 ShadowMatrix; // world point -> shadow-map texture space
uniform vec2 u_textureScale;

in vec3 a_position;
in vec4 a_color;
in vec2 a_textureUV;

out vec4 v_color;
out vec2 v_textureUV;
out vec4 v_shadowCoord;

void main()
{
    v_color = a_color;
    v_textureUV = a_textureUV * u_textureScale;
    v_shadowCoord = ShadowMatrix * vec4(a_position, 1.0);
    gl_Position = MVP * vec4(a_position, 1.0);
}
